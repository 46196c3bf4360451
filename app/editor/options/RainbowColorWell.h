#pragma once

// The "More colors" well: drawn only as its swatch image, it opens the
// shared colour panel when clicked and sends `colorPicked` for every colour
// the user picks there while it is the active well.

#include "app/chrome/ControlImage.h"
#include "app/chrome/EditorSurface.h"

#include <QAbstractButton>
#include <QColor>

namespace quillmark {

class RainbowColorWell : public RedrawsOnAppearanceChange<QAbstractButton> {
  Q_OBJECT

 public:
  explicit RainbowColorWell(QWidget* parent = nullptr);
  ~RainbowColorWell() override;

  const ControlImage& swatchImage() const { return m_swatchImage; }
  void setSwatchImage(const ControlImage& image);
  QColor color() const { return m_color; }
  void setColor(const QColor& color);
  bool supportsAlpha() const { return m_supportsAlpha; }
  void setSupportsAlpha(bool supports) { m_supportsAlpha = supports; }

  bool isActive() const { return m_active; }
  // Opens the shared panel on this well's colour and listens to it.
  void activate();
  // Stops listening; the panel itself stays as it is.
  void deactivate();

  QSize sizeHint() const override { return QSize(30, 30); }

 signals:
  void colorPicked();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  ControlImage m_swatchImage;
  QColor m_color;
  bool m_supportsAlpha = true;
  bool m_active = false;
};

}  // namespace quillmark
