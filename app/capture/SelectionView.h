#pragma once

// The content of one area-selection window: its screen's frozen image,
// dimmed outside the selection, the selection's outline and corner marks, and
// two capsules (the pixel read-out and a key hint). It paints in its own
// points with the origin at the bottom-left, y up, and repaints only what a
// selection change touches. Mouse presses, drags, releases and Escape go to
// its controller.

#include "platform/geometry/Rect.h"
#include "platform/geometry/Size.h"

#include <QImage>
#include <QPainterPath>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

namespace quillmark {

class SelectionController;
class SelectionHUD;

class SelectionView final : public QWidget {
 public:
  explicit SelectionView(Size size, QWidget* parent = nullptr);
  ~SelectionView() override;

  // Held weakly: a view whose controller is gone ignores events.
  void setController(std::weak_ptr<SelectionController*> controller);

  Size outputPixels() const { return m_outputPixels; }
  void setOutputPixels(Size pixels) { m_outputPixels = pixels; }
  bool showsHUD() const { return m_showsHUD; }
  void setShowsHUD(bool shows) { m_showsHUD = shows; }
  const Rect& selection() const { return m_selection; }
  // Rebuilds the paths and repaints the change when it differs; always
  // updates the capsules.
  void setSelection(const Rect& selection);
  // The frozen image of the screen; its device pixel ratio is the screen's density.
  void setBackground(QImage image);
  const QImage& background() const { return m_background; }
  // The part of the screen free of panels, in view points; the capsules keep to it.
  void setScreenArea(std::optional<Rect> area);
  // Pixels per point of the screen, for a read-out without output pixels.
  void setBackingScale(double scale) { m_backingScale = scale; }

  SelectionHUD* dimensions() const { return m_dimensions; }
  SelectionHUD* hint() const { return m_hint; }
  const QPainterPath& outline() const { return m_outline; }
  const QPainterPath& outerEdge() const { return m_outerEdge; }
  const QPainterPath& corners() const { return m_corners; }
  const QString& accessibilityValue() const { return m_accessibilityValue; }
  // Areas repainted by selection changes since the last call, in view points.
  std::vector<Rect> takeInvalidations();

  void updateHUDs();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  Rect bounds() const;
  void rebuildPaths();
  void invalidate(const Rect& rect);
  SelectionController* controller() const;

  std::weak_ptr<SelectionController*> m_controller;
  Size m_outputPixels{0, 0};
  bool m_showsHUD = true;
  Rect m_selection{0, 0, 0, 0};
  QImage m_background;
  std::optional<Rect> m_screenArea;
  double m_backingScale = 1;
  SelectionHUD* m_dimensions;
  SelectionHUD* m_hint;
  QPainterPath m_outline;
  QPainterPath m_outerEdge;
  QPainterPath m_corners;
  QString m_accessibilityValue;
  std::vector<Rect> m_invalidations;
  std::shared_ptr<void> m_observation;
};

}  // namespace quillmark
