#pragma once

// The welcome window's geometry in its design space: 1406 units wide, y
// growing downwards, scaled by s = width / 1406 to the window. B is the top
// of the bottom row of buttons, which moves down by 104 for each of the
// clipboard and file buttons; the design is B + 125 high.

#include <QRectF>
#include <QSizeF>

#include <optional>

namespace quillmark::WelcomeLayout {

inline constexpr double designWidth = 1406;
inline constexpr double largestWidth = 1060;

// The factor for the few measures given in points rather than design units
// (gaps, margins, line spacing, the feature titles' fitting margin and
// smallest size): 1 in a window of the largest width or wider, and in a
// narrower one its share of that width, so they shrink with the texts they
// space out.
double pointScale(double scale);

struct Buttons {
  bool demo = true;
  bool clipboard = true;
  bool file = true;

  bool operator==(const Buttons&) const = default;
};

double bottomRowTop(const Buttons& buttons);
double designHeight(const Buttons& buttons);

// The window's content size for a visible screen area (none: 1400 × 900):
// at most 1060 wide, 80 clear of the sides and 100 of the top and bottom,
// with the design's proportions.
QSizeF contentSize(std::optional<QSizeF> visible, const Buttons& buttons);

// The top of the feature badges.
double featureTop(double bottomRowTop, bool reminderShown, double featureShift);

// The illustration's square: `reminderTop` is the reminder's top edge in
// design units when it shows.
QRectF artworkSquare(double featureTop, std::optional<double> reminderTop);

// The buttons' design frames; null for a button not there.
struct ButtonFrames {
  QRectF area;
  QRectF full;
  QRectF clipboard;
  QRectF file;
  QRectF settings;
  QRectF demo;
};
ButtonFrames buttonFrames(const Buttons& buttons);

inline constexpr QRectF helpButton{1324, 32, 43, 43};

QRectF scaled(const QRectF& design, double scale);

}  // namespace quillmark::WelcomeLayout
