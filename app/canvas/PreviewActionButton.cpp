/*
 * Paints the bezel of a preview button in one of two looks and keeps the button's tint in step
 * with the appearance. The button owns the grouped flag and copies it to its cell, because the
 * cell reads only its own copy when it paints.
 */
#include "app/canvas/PreviewActionButton.h"

#include "app/chrome/RaisedControl.h"
#include "platform/appearance/Appearance.h"
#include "platform/appearance/SystemColors.h"

#include <QPainter>
#include <QPainterPath>

namespace quillmark {

// In dark mode an enabled button is the lightest and a disabled one the darkest, with pressed
// between them; in light mode pressed is the darkest.
QColor previewButtonFill(bool dark, bool pressed, bool enabled) {
  if (dark) {
    if (pressed) return QColor::fromRgbF(0.25f, 0.29f, 0.35f);
    return enabled ? QColor::fromRgbF(0.32f, 0.36f, 0.42f) : QColor::fromRgbF(0.20f, 0.24f, 0.30f);
  }
  const float white = pressed ? 0.91f : enabled ? 1.0f : 0.96f;
  return QColor::fromRgbF(white, white, white);
}

void PreviewActionButtonCell::drawBezel(QPainter& painter, const QRectF& frame) {
  SidebarChoiceButton* control = controlView();
  // The grouped look fills the control's whole rectangle, not just the frame passed in; without a
  // control the frame has to do.
  const QRectF bounds = control ? QRectF(control->rect()) : frame;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  if (grouped) {
    const QRectF r = bounds.adjusted(1, 1, -1, -1);
    if (isHighlighted()) {
      drawSelectionChip(painter, isEnabled(), true, r);
    } else {
      QPainterPath path;
      path.addRoundedRect(r, 10, 10);
      drawRaisedControl(painter, path);
    }
  } else {
    const bool dark = isDarkDrawingAppearance();
    const QRectF shape = frame.intersected(bounds).adjusted(3.5, 3.5, -3.5, -3.5);
    QPainterPath path;
    path.addRoundedRect(shape, 6, 6);
    painter.fillPath(path, previewButtonFill(dark, isHighlighted(), isEnabled()));
    const float stroke = dark ? 0.45f : 0.82f;
    painter.setPen(QPen(QColor::fromRgbF(stroke, stroke, stroke), 0.5));
    painter.drawPath(path);
  }
  painter.restore();
}

PreviewActionButton::PreviewActionButton(QWidget* parent) : SidebarChoiceButton(parent) {
  setRepeatsHoverPulse(true);
  setCell(std::make_unique<PreviewActionButtonCell>());
  setContentTintColor(SystemColors::label().resolved());
  update();
}

void PreviewActionButton::setGrouped(bool grouped) {
  m_grouped = grouped;
  // A cell of another type is left alone, and only the button's own flag changes.
  if (auto* own = dynamic_cast<PreviewActionButtonCell*>(cell())) own->grouped = grouped;
  update();
}

void PreviewActionButton::viewDidChangeEffectiveAppearance() {
  SidebarChoiceButton::viewDidChangeEffectiveAppearance();
  DrawingAppearanceScope appearance(this);
  // The tint is stored as a resolved colour, so it has to be resolved again after each appearance
  // change.
  setContentTintColor(SystemColors::label().resolved());
  update();
}

}  // namespace quillmark
