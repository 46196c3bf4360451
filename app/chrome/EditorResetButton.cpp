/*
 * Sets up the reset button and paints it through its own cell, which draws a raised panel and then
 * centres symbol and title on it as one group. The cell picks font and colours itself at each
 * draw, so the font and tint set on the button do not affect what it paints.
 */
#include "app/chrome/EditorResetButton.h"

#include "app/chrome/ChromeText.h"
#include "app/chrome/EditorPalette.h"
#include "app/chrome/RaisedControl.h"

#include <QPainter>

namespace quillmark {

namespace {

QFont resetTitleFont() {
  return systemFont(13, QFont::Medium);
}

}  // namespace

// A 96-point title makes a group of 96 + 18 + 8 = 122; in 160-point bounds the symbol starts at 80
// − 61 = 19.
QRectF EditorResetButtonCell::imageRect(const QRectF& bounds, QSizeF titleSize) {
  const double x = bounds.center().x() - (titleSize.width() + 18 + 8) / 2;
  return QRectF(x, bounds.center().y() - 9, 18, 18);
}

// Must compute the same x as imageRect, or symbol and title drift apart. The 26 is the symbol's 18
// plus the gap of 8.
QPointF EditorResetButtonCell::titleOrigin(const QRectF& bounds, QSizeF titleSize) {
  const double x = bounds.center().x() - (titleSize.width() + 18 + 8) / 2;
  return QPointF(x + 26, bounds.center().y() - titleSize.height() / 2);
}

void EditorResetButtonCell::drawBezel(QPainter& painter, const QRectF&) {
  if (!controlView()) return;
  drawRaisedPanel(painter, isHighlighted(), QRectF(controlView()->rect()), 12);
}

void EditorResetButtonCell::drawInterior(QPainter& painter, const QRectF&) {
  SidebarChoiceButton* button = controlView();
  if (!button) return;
  const QRectF bounds(button->rect());
  const QColor content =
      isEnabled() ? EditorPalette::accentText().resolved() : EditorPalette::disabledText().resolved();
  // Measured in the font it is drawn with; another font here would put the group off centre.
  const QSizeF size = measureText(button->text(), resetTitleFont());
  if (!button->image().isNull()) {
    button->image().drawTinted(painter, imageRect(bounds, size), content);
  }
  drawText(painter, button->text(), resetTitleFont(), content, titleOrigin(bounds, size));
}

EditorResetButton::EditorResetButton(QWidget* parent) : SidebarChoiceButton(parent) {
  setRepeatsHoverPulse(true);
  setAnimatesOnHover(true);
  setCell(std::make_unique<EditorResetButtonCell>());
  setText(QStringLiteral("Reset Settings"));
  setBordered(true);
  setBezelStyle(2);
  setFont(resetTitleFont());
  setContentTintColor(EditorPalette::accentText().resolved());
  setImage(ControlImage::symbol(QStringLiteral("arrow.triangle.2.circlepath"), 18));
  setImagePosition(ImagePosition::imageLeading);
  setButtonType(ButtonType::momentaryPushIn);
}

}  // namespace quillmark
