#pragma once

// The base of the editor's pop-up buttons: the pointing-hand cursor while
// enabled and, with `repeatsHoverPulse`, a breathing pulse while the pointer
// is inside. Drawn as a raised control with its title and a chevron.

#include "app/chrome/CursorRects.h"
#include "app/chrome/TrackingArea.h"

#include <QComboBox>

#include <optional>

namespace quillmark {

class EditorHoverLifecycle;

class HandCursorPopUpButton : public QComboBox {
  Q_OBJECT

 public:
  explicit HandCursorPopUpButton(QWidget* parent = nullptr);
  ~HandCursorPopUpButton() override;

  bool repeatsHoverPulse() const { return m_repeatsHoverPulse; }
  virtual void setRepeatsHoverPulse(bool repeats);
  EditorHoverLifecycle* hoverLifecycle() const { return m_hoverLifecycle; }
  const std::optional<TrackingArea>& hoverTrackingArea() const { return m_hoverTrackingArea; }

  virtual void resetCursorRects();
  virtual void updateTrackingAreas();
  virtual void mouseEntered();
  virtual void mouseExited();
  CursorRects& cursorRects() { return m_cursorRects; }
  bool isMouseInside() const { return m_mouseTracking.isInside(); }

 protected:
  virtual void viewDidChangeEffectiveAppearance();
  // The appearance is current. The base draws the raised look and the
  // interior.
  virtual void drawRect(QPainter& painter);
  // The title and the chevron inside `rect`.
  void drawInterior(QPainter& painter, const QRectF& rect);

  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  bool m_repeatsHoverPulse = false;
  EditorHoverLifecycle* m_hoverLifecycle = nullptr;
  std::optional<TrackingArea> m_hoverTrackingArea;
  MouseTracking m_mouseTracking;
  CursorRects m_cursorRects;
};

}  // namespace quillmark
