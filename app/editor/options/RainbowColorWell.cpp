/*
 * Draws a button as its swatch picture and ties clicks to the shared colour panel: a click on an
 * inactive well attaches it, a click on an active one detaches it and orders the panel out. Picks
 * return through the callback handed over in activate(), which stores the colour, repaints and
 * emits the signal. Setting the colour from code repaints without emitting.
 */
#include "app/editor/options/RainbowColorWell.h"

#include "app/chrome/EditorPalette.h"
#include "app/chrome/EditorSurface.h"
#include "app/editor/options/ColorPanel.h"
#include "platform/appearance/Appearance.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>

namespace quillmark {

RainbowColorWell::RainbowColorWell(QWidget* parent) : RedrawsOnAppearanceChange(parent) {
  setFocusPolicy(Qt::TabFocus);
  setCursor(Qt::PointingHandCursor);
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (!isEnabled()) return;
    if (m_active) {
      deactivate();
      ColorPanel::orderOut();
    } else {
      activate();
    }
  });
}

RainbowColorWell::~RainbowColorWell() {
  if (m_active) ColorPanel::detach();
}

void RainbowColorWell::setSwatchImage(const ControlImage& image) {
  m_swatchImage = image;
  update();
}

void RainbowColorWell::setColor(const QColor& color) {
  m_color = color;
  update();
}

void RainbowColorWell::activate() {
  m_active = true;
  QPointer<RainbowColorWell> weak(this);
  ColorPanel::attach(m_color, m_supportsAlpha, [weak](const QColor& picked) {
    // The guarded pointer is null once the well is destroyed, and the flag drops picks that arrive
    // after deactivate().
    if (!weak || !weak->m_active) return;
    weak->m_color = picked;
    weak->update();
    emit weak->colorPicked();
  });
}

void RainbowColorWell::deactivate() {
  if (!m_active) return;
  m_active = false;
  ColorPanel::detach();
}

void RainbowColorWell::paintEvent(QPaintEvent*) {
  DrawingAppearanceScope scope(this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  if (!m_swatchImage.isNull()) m_swatchImage.draw(painter, QRectF(rect()), isEnabled() ? 1 : 0.4);
  if (hasFocus()) {
    QPainterPath ring;
    // Inset by 2 with a pen 2 wide, the stroke covers 1 to 3 units from the edge, so the widget's
    // bounds do not clip it.
    ring.addEllipse(QRectF(rect()).adjusted(2, 2, -2, -2));
    painter.strokePath(ring, QPen(EditorPalette::accent().resolved(0.5), 2));
  }
}

}  // namespace quillmark
