/*
 * Draws a toggle whose icon is painted in code and follows the mode, the state and the appearance.
 * The constructor and the change hooks all end in rebuildIcon(), which packs the current values
 * into a new image; the cell then draws that image with the title beside it. Where a hook has base
 * class work to do, that runs first, so that the rebuild sees the new state.
 */
#include "app/chrome/ScreenshotPresentationButton.h"

#include "app/chrome/ChromeDrawing.h"
#include "app/chrome/ChromeText.h"
#include "app/chrome/EditorPalette.h"
#include "platform/appearance/AppearanceManager.h"

#include <QPainter>

#include <algorithm>

namespace quillmark {

using namespace chrome;

// The icon ends 42 points from the left edge and the title keeps 7 points clear on both sides: a
// button 150 wide gives a title from 49 to 143. At 56 or less the width is held at zero, and
// drawInterior() then skips the text.
QRectF ScreenshotPresentationButtonCell::titleRect(const QRectF& bounds) {
  const double iconRight = bounds.left() + 10 + 32;
  return QRectF(iconRight + 7, bounds.center().y() - 14,
                std::max(bounds.right() - iconRight - 14, 0.0), 28);
}

void ScreenshotPresentationButtonCell::drawInterior(QPainter& painter, const QRectF&) {
  SidebarChoiceButton* button = controlView();
  if (!button) return;
  const QRectF bounds(button->rect());
  const QRectF icon(bounds.left() + 10, bounds.center().y() - 16, 32, 32);
  if (!button->image().isNull()) button->image().draw(painter, icon, isEnabled() ? 1 : 0.45);
  // Disabled is tested first, so a button that is on but disabled gets the disabled colour, not
  // the accent.
  const QColor color = !isEnabled() ? EditorPalette::disabledText().resolved()
                       : isOn()     ? EditorPalette::accentText().resolved()
                                    : EditorPalette::primaryText().resolved();
  const QRectF title = titleRect(bounds);
  if (title.width() > 0) {
    drawWrappedText(painter, button->text(), button->font(), color, title);
  }
}

ScreenshotPresentationButton::ScreenshotPresentationButton(ScreenshotPresentationMode mode,
                                                           QWidget* parent)
    : SidebarChoiceButton(parent), m_mode(mode) {
  setCell(std::make_unique<ScreenshotPresentationButtonCell>());
  setText(mode == ScreenshotPresentationMode::floating ? QStringLiteral("Floating on\nBackground")
                                                       : QStringLiteral("Framed by\nBackground"));
  setButtonType(ButtonType::toggle);
  setBezelStyle(2);
  setFont(systemFont(10.5, QFont::Medium));
  setImagePosition(ImagePosition::imageLeading);
  // Comes last so that the button has its icon from the start, before any hook has run.
  rebuildIcon();
}

void ScreenshotPresentationButton::setState(bool on) {
  SidebarChoiceButton::setState(on);
  rebuildIcon();
}

void ScreenshotPresentationButton::enabledDidChange() {
  // The icon's recipe does not read the enabled flag; the cell does the dimming when it draws. The
  // closing update() in rebuildIcon() is what brings that drawing about.
  rebuildIcon();
}

void ScreenshotPresentationButton::viewDidChangeEffectiveAppearance() {
  SidebarChoiceButton::viewDidChangeEffectiveAppearance();
  rebuildIcon();
}

void ScreenshotPresentationButton::viewDidMoveToWindow() {
  SidebarChoiceButton::viewDidMoveToWindow();
  rebuildIcon();
}

void ScreenshotPresentationButton::drawIcon(QPainter& painter, const QRectF& rect,
                                            ScreenshotPresentationMode mode, bool selected,
                                            bool dark) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.translate(rect.topLeft());
  // The shapes below use a fixed canvas of 32 by 32 units. A rect of 64 by 64 doubles them, and
  // one that is not square stretches them.
  painter.scale(rect.width() / 32, rect.height() / 32);
  const QColor base =
      selected ? EditorPalette::accent().resolved() : EditorPalette::secondaryText().resolved();
  if (mode == ScreenshotPresentationMode::floating) {
    // Painted from back to front: two faint sheets, each set a little higher than the last, then
    // the card that covers most of both.
    painter.fillPath(roundedRect(QRectF(3, 11, 26, 19), 4), withAlpha(base, 0.13));
    painter.fillPath(roundedRect(QRectF(5, 7, 25, 20), 4), withAlpha(base, 0.25));
    const QPainterPath card = roundedRect(QRectF(5, 2, 23, 23), 4);
    // The icon canvas is top-down: angle 90 starts at the top.
    const QRectF bounds = card.boundingRect();
    painter.fillPath(
        card,
        linearGradient(bounds.topLeft(), bounds.bottomLeft(),
                       dark ? GradientStops{{0, rgbF(0.78, 0.85, 1.0)}, {1, rgbF(0.45, 0.61, 0.9)}}
                            : GradientStops{{0, rgb(255, 255, 255)}, {1, rgbF(0.77, 0.84, 0.96)}}));
    painter.strokePath(card, QPen(withAlpha(base, 0.45), 0.7));
  } else {
    const QPainterPath frame = roundedRect(QRectF(3, 2, 27, 28), 4);
    const QRectF bounds = frame.boundingRect();
    painter.fillPath(frame,
                     linearGradient(bounds.topLeft(), bounds.bottomLeft(),
                                    {{0, withAlpha(base, selected ? 0.65 : 0.45)}, {1, base}}));
    // The inner sheet leaves 3 units of the frame showing on every side: the frame spans 3 to 30
    // across and 2 to 30 down, the sheet 6 to 27 and 5 to 27.
    painter.fillPath(roundedRect(QRectF(6, 5, 21, 22), 2),
                     dark ? rgbF(0.83, 0.9, 1.0) : QColor(Qt::white));
    painter.strokePath(frame, QPen(rgb(255, 255, 255, 0.5), 0.6));
  }
  painter.restore();
}

void ScreenshotPresentationButton::rebuildIcon() {
  const bool selected = state();
  const bool dark = AppearanceManager::shared().effectiveAppearance(this) == Appearance::dark;
  const ScreenshotPresentationMode mode = m_mode;
  // The function holds copies, not the button, so it stays valid whenever the image is drawn. It
  // also means an existing image never picks up a later change; anything new that affects the icon
  // must call rebuildIcon() again.
  setImage(ControlImage::drawn(QSizeF(32, 32),
                               [mode, selected, dark](QPainter& painter, const QRectF& rect) {
                                 drawIcon(painter, rect, mode, selected, dark);
                               }));
  update();
}

}  // namespace quillmark
