/*
 * Computes the welcome window's geometry with pure functions that hold no state. bottomRowTop
 * turns the choice of optional buttons into B, from which the design height, the window size and
 * the button frames follow; a caller passes B on to featureTop, and that result to artworkSquare.
 */
#include "app/windows/WelcomeLayout.h"

#include <algorithm>

namespace quillmark::WelcomeLayout {

double pointScale(double scale) {
  const double largest = largestWidth / designWidth;
  return scale >= largest ? 1.0 : scale / largest;
}

double bottomRowTop(const Buttons& buttons) {
  return 598 + (buttons.clipboard ? 104 : 0) + (buttons.file ? 104 : 0);
}

double designHeight(const Buttons& buttons) {
  return bottomRowTop(buttons) + 125;
}

QSizeF contentSize(std::optional<QSizeF> visible, const Buttons& buttons) {
  const QSizeF area = visible.value_or(QSizeF(1400, 900));
  const double h = designHeight(buttons);
  // For a 1400 × 900 area with every button the candidates are 1320, 1060 and 800 × 1406 / 931 ≈
  // 1208, so the width is 1060 and the height about 702. The floor of 1 keeps the width positive
  // on a tiny area.
  const double width = std::max(
      std::min({area.width() - 80, largestWidth, (area.height() - 100) * designWidth / h}), 1.0);
  return {width, h * width / designWidth};
}

double featureTop(double b, bool reminderShown, double featureShift) {
  const double hidden = std::min(b - 145, 766.0);
  if (!reminderShown) return hidden;
  return std::min(b - 101, hidden + 48) - featureShift;
}

QRectF artworkSquare(double f, std::optional<double> reminderTop) {
  const double e = reminderTop ? *reminderTop : f;
  const double d = reminderTop ? -20 : -51;
  const double side = std::clamp(e + d - 75, 0.0, 640.0);
  return {726 + (640 - side) / 2, 75, side, side};
}

ButtonFrames buttonFrames(const Buttons& buttons) {
  const double b = bottomRowTop(buttons);
  ButtonFrames frames;
  frames.area = {70, 376, 620, 94};
  frames.full = {70, 484, 620, 90};
  if (buttons.clipboard) frames.clipboard = {70, 588, 620, 90};
  // Without the clipboard button the file button moves up into its place.
  if (buttons.file)
    frames.file = buttons.clipboard ? QRectF(70, 692, 620, 90) : QRectF(70, 588, 620, 90);
  if (buttons.demo) {
    frames.settings = {389, b, 301, 51};
    frames.demo = {70, b, 301, 51};
  } else {
    frames.settings = {70, b, 620, 51};
  }
  return frames;
}

QRectF scaled(const QRectF& design, double scale) {
  return {design.x() * scale, design.y() * scale, design.width() * scale, design.height() * scale};
}

}  // namespace quillmark::WelcomeLayout
