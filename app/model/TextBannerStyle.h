#pragma once

#include "app/model/Enumeration.h"
#include "app/model/Ink.h"

#include <span>
#include <string_view>

class QString;

namespace quillmark {

// The banner around a text annotation: a box, a label or a lettering
// treatment chosen from the banner gallery.
enum class TextBannerStyle : int {
  none = 0,
  white = 1,
  pink = 2,
  blue = 3,
  outline = 4,
  filled = 5,
  gradientBorder = 6,
  gradientFill = 7,
  shadow = 8,
  glow = 9,
  pill = 10,
  sticky = 11,
  warning = 12,
  ribbon = 13,
  caption = 14,
  solid = 15,
  bracket = 16,
  underline = 17,
  cornerFold = 18,
  tape = 19,
  handwritten = 20,
  holographic = 21,
  neon = 22,
  glass = 23,
  titleClassic = 24,
  titleInfo = 25,
  titleSoft = 26,
  titleHighlight = 27,
  titleSuccess = 28,
  gradientText = 29,
  markerNote = 30,
  lockCard = 31,
  comicBurst = 32,
  retroLetterpress = 33,
};

template <>
struct EnumerationRange<TextBannerStyle> {
  static constexpr int first = 0;
  static constexpr int count = 34;
};

// Two factors of a banner's box: horizontal and vertical.
struct BannerMetrics {
  double horizontal = 0;
  double vertical = 0;
  bool operator==(const BannerMetrics&) const = default;
};

std::string_view title(TextBannerStyle style);

// False only for none, handwritten and gradientText.
bool hasBackdrop(TextBannerStyle style);
// Drawn without any box: none and handwritten.
bool isUnboxed(TextBannerStyle style);
// A separate title line (lockCard and the five title styles).
bool hasTitle(TextBannerStyle style);
// The style draws a border whose colour the user may set.
bool hasBorderColor(TextBannerStyle style);
// Painted with a TextBannerGradient.
bool usesGradient(TextBannerStyle style);
// The text is drawn as outlined glyph paths (comicBurst, retroLetterpress).
bool usesIllustratedText(TextBannerStyle style);

// A font name for FontRegistry; for handwritten, the name of the regular
// handwriting font (HandwritingFonts.h), which needs the bundled fonts.
QString fontName(TextBannerStyle style);

// Padding factors of the banner box.
BannerMetrics paddingMetrics(TextBannerStyle style);
// Insets of the backdrop as fractions of the font size.
BannerMetrics backdropInsets(TextBannerStyle style);

// The title line is drawn this many times the size of the text.
inline constexpr double textBannerTitleFontScale = 1.12;

// The style's default colours. For the title styles the border is the family
// colour at alpha 0.2 and the accent the family colour itself.
Ink defaultBackgroundInk(TextBannerStyle style);
Ink defaultTextInk(TextBannerStyle style);
Ink defaultBorderInk(TextBannerStyle style);
Ink defaultIconInk(TextBannerStyle style);
// The default title colour; also fills the folded corner of cornerFold.
Ink defaultAccentInk(TextBannerStyle style);

// The gallery shows one card for the whole title family.
TextBannerStyle galleryRepresentative(TextBannerStyle style);

// Fixed lists. warning is in none of them.
// The first section of the banner gallery.
std::span<const TextBannerStyle> textBannerPrimaryStyles();
// The second section.
std::span<const TextBannerStyle> textBannerGalleryStyles();
// none, the primary styles, then the gallery styles.
std::span<const TextBannerStyle> textBannerGalleryOrder();
std::span<const TextBannerStyle> textBannerTitleStyles();
// The style menu of the text row.
std::span<const TextBannerStyle> textBannerMenuStyles();

}  // namespace quillmark
