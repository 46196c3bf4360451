#include "app/model/TextBannerStyle.h"

#include "app/model/HandwritingFonts.h"

#include <QString>

#include <array>

namespace quillmark {

namespace {

enum Trait : unsigned {
  backdrop = 1u << 0,
  unboxed = 1u << 1,
  titled = 1u << 2,
  borderColor = 1u << 3,
  gradient = 1u << 4,
  illustrated = 1u << 5,
};

struct StyleTraits {
  std::string_view title;
  // Empty for the handwriting font, which is chosen at run time.
  std::string_view fontName;
  unsigned traits;
  BannerMetrics padding;
  BannerMetrics insets;
};

constexpr BannerMetrics standardPadding{0.5, 0.5};
constexpr BannerMetrics standardInsets{0.3, 0.2};
constexpr BannerMetrics titlePadding{0.95, 0.85};
constexpr BannerMetrics titleInsets{0.75, 0.65};

// clang-format off
constexpr std::array<StyleTraits, 34> kStyles{{
  {"Plain Text", "Impact", unboxed, standardPadding, standardInsets},
  {"White Banner", "Impact", backdrop | borderColor, {0.85, 0.52}, {0.65, 0.32}},
  {"Pink Banner", "Impact", backdrop | borderColor, standardPadding, standardInsets},
  {"Blue Banner", "Impact", backdrop, standardPadding, standardInsets},
  {"Outline", "Impact", backdrop | borderColor, standardPadding, standardInsets},
  {"Filled", "Impact", backdrop, standardPadding, standardInsets},
  {"Gradient Border", "Impact", backdrop | borderColor | gradient, standardPadding, standardInsets},
  {"Gradient Fill", "Impact", backdrop | gradient, standardPadding, standardInsets},
  {"Shadow", "Impact", backdrop, standardPadding, standardInsets},
  {"Glow", "Impact", backdrop | borderColor, {0.8, 0.8}, standardInsets},
  {"Dark Pill", "Impact", backdrop, {1.2, 0.7}, {1, 0.5}},
  {"Highlight", "Impact", backdrop, standardPadding, standardInsets},
  {"Alert", "Impact", backdrop | borderColor, {1.3, 0.5}, standardInsets},
  {"Ribbon", "Impact", backdrop, {1.35, 0.52}, {0.65, 0.32}},
  {"Caption", "Impact", backdrop, {0.5, 0.8}, standardInsets},
  {"Solid", "Impact", backdrop, standardPadding, standardInsets},
  {"Bracket", "Impact", backdrop | borderColor, standardPadding, standardInsets},
  {"Underline", "Impact", backdrop | borderColor, {0.5, 0.8}, standardInsets},
  {"Corner Fold", "Impact", backdrop, {0.9, 0.5}, {0.7, 0.2}},
  {"Tape", "Impact", backdrop, {0.8, 0.52}, {0.6, 0.32}},
  {"Handwritten", "", unboxed, standardPadding, standardInsets},
  {"Holographic", "Impact", backdrop | borderColor, {1.2, 0.7}, {1, 0.5}},
  {"Neon", "Impact", backdrop | borderColor, {1.5, 1}, {1, 0.5}},
  {"Glass", "Impact", backdrop | borderColor, {1.1, 0.85}, {0.6, 0.35}},
  {"Editorial", "Helvetica", backdrop | titled | borderColor, titlePadding, titleInsets},
  {"Editorial Banner", "Helvetica", backdrop | titled | borderColor, titlePadding, titleInsets},
  {"Accent", "Helvetica", backdrop | titled | borderColor, titlePadding, titleInsets},
  {"Note", "Helvetica", backdrop | titled | borderColor, titlePadding, titleInsets},
  {"Status", "Helvetica", backdrop | titled | borderColor, titlePadding, titleInsets},
  {"Gradient Text", "Helvetica", borderColor | gradient, standardPadding, {0, 0}},
  {"Marker Note", "Kalam-Bold", backdrop | borderColor, {0.9, 1.1}, {0.55, 0.4}},
  {"Lock Card", "HelveticaNeue", backdrop | titled | borderColor, {3.2, 3.4}, {0.55, 0.38}},
  {"Comic Burst", "HelveticaNeue-CondensedBlack", backdrop | illustrated, {1.4, 1.5}, {1.05, 1.1}},
  {"Retro Letterpress", "HelveticaNeue-BoldItalic", backdrop | illustrated, {0.6, 0.7}, {0.3, 0.4}},
}};
// clang-format on

struct StyleInks {
  Ink background;
  Ink text;
  Ink border;
  Ink icon;
  Ink accent;
};

constexpr Ink rgb(double red, double green, double blue, double alpha = 1) {
  return Ink{red, green, blue, alpha};
}

constexpr StyleInks uniform(Ink background, Ink foreground) {
  return {background, foreground, foreground, foreground, foreground};
}

// A title family: its colour is the accent and, at alpha 0.2, the border.
constexpr StyleInks titleFamily(Ink background, Ink family, Ink icon) {
  return {background, rgb(0.28, 0.31, 0.38), rgb(family.r, family.g, family.b, 0.2), icon, family};
}

constexpr Ink black = Ink::black;
constexpr Ink white = Ink::white;
constexpr Ink magenta = inkFromBytes(255, 45, 146);
constexpr Ink blue = inkFromBytes(10, 108, 255);
constexpr Ink indigo = inkFromBytes(94, 92, 230);
constexpr Ink yellow = inkFromBytes(255, 214, 10);
constexpr Ink red = inkFromBytes(255, 59, 48);
constexpr Ink cyan = inkFromBytes(0, 204, 255);
constexpr Ink night = rgb(0.025, 0.025, 0.03);
constexpr Ink navy = rgb(0.12, 0.16, 0.3);

// clang-format off
constexpr std::array<StyleInks, 34> kInks{{
  uniform(white, black),                                   // none
  uniform(white, black),                                   // white
  uniform(rgb(1, 0.81, 0.91), magenta),                    // pink
  uniform(rgb(0.75, 0.84, 1), blue),                       // blue
  uniform(white, magenta),                                 // outline
  uniform(night, white),                                   // filled
  {white, black, magenta, black, black},                   // gradientBorder
  uniform(white, white),                                   // gradientFill
  uniform(rgb(0.9, 0.9, 1), indigo),                       // shadow
  {night, cyan, magenta, cyan, cyan},                      // glow
  uniform(rgb(0.12, 0.16, 0.3), white),                    // pill
  uniform(yellow, black),                                  // sticky
  {red, white, rgb(0.85, 0.05, 0.15), white, white},       // warning
  uniform(red, white),                                     // ribbon
  uniform(blue, white),                                    // caption
  uniform(yellow, black),                                  // solid
  uniform(white, indigo),                                  // bracket
  {white, black, magenta, black, black},                   // underline
  uniform(rgb(1, 0.94, 0.78), navy),                       // cornerFold
  uniform(rgb(0.81, 0.83, 0.85, 0.9), navy),               // tape
  uniform(white, black),                                   // handwritten
  {rgb(0.88, 0.82, 1), rgb(0.43, 0.16, 0.9), rgb(0.7, 0.64, 0.85, 0.4), rgb(0.43, 0.16, 0.9),
   rgb(0.43, 0.16, 0.9)},                                  // holographic
  {rgb(0.025, 0.035, 0.13), white, magenta, white, white}, // neon
  {rgb(0.85, 0.91, 1, 0.65), navy, rgb(1, 1, 1, 0.9), navy, navy},  // glass
  titleFamily(rgb(1, 0.94, 0.94), rgb(0.62, 0.14, 0.14), rgb(0.62, 0.14, 0.14)),  // titleClassic
  titleFamily(rgb(0.91, 0.95, 1), rgb(0.02, 0.2, 0.52), rgb(0, 0.48, 1)),         // titleInfo
  titleFamily(rgb(0.95, 0.92, 1), rgb(0.4, 0.1, 0.9), rgb(0.4, 0.1, 0.9)),        // titleSoft
  titleFamily(rgb(1, 0.96, 0.88), rgb(0.52, 0.29, 0.02), rgb(0.52, 0.29, 0.02)),  // titleHighlight
  titleFamily(rgb(0.91, 0.98, 0.95), rgb(0, 0.45, 0.3), rgb(0, 0.45, 0.3)),       // titleSuccess
  {white, black, white, black, black},                     // gradientText
  {rgb(1, 0.96, 0.18), black, rgb(1, 0.16, 0.02), black, black},  // markerNote
  {white, rgb(0.035, 0.03, 0.13), rgb(0.46, 0.06, 0.92), rgb(0.035, 0.03, 0.13),
   rgb(0.035, 0.03, 0.13)},                                // lockCard
  uniform(rgb(1, 0.9, 0.12), rgb(0.94, 0.06, 0.12)),       // comicBurst
  uniform(rgb(0.95, 0.035, 0.045), rgb(1, 0.7, 0.2)),      // retroLetterpress
}};
// clang-format on

const StyleTraits& traits(TextBannerStyle style) {
  return kStyles[std::size_t(rawValue(style))];
}

const StyleInks& inks(TextBannerStyle style) {
  return kInks[std::size_t(rawValue(style))];
}

bool has(TextBannerStyle style, Trait trait) {
  return (traits(style).traits & trait) != 0;
}

using S = TextBannerStyle;

constexpr std::array kPrimary{S::solid, S::outline, S::filled};
constexpr std::array kGallery{
    S::markerNote,   S::lockCard,    S::comicBurst,     S::retroLetterpress,
    S::titleInfo,    S::handwritten, S::gradientBorder, S::gradientFill,
    S::shadow,       S::glow,        S::pill,           S::sticky,
    S::gradientText, S::ribbon,      S::caption,        S::white,
    S::pink,         S::blue,        S::bracket,        S::underline,
    S::cornerFold,   S::tape,        S::holographic,    S::neon,
    S::glass};
constexpr auto kGalleryOrder = [] {
  std::array<TextBannerStyle, 1 + kPrimary.size() + kGallery.size()> order{};
  std::size_t next = 0;
  order[next++] = S::none;
  for (TextBannerStyle style : kPrimary) order[next++] = style;
  for (TextBannerStyle style : kGallery) order[next++] = style;
  return order;
}();
constexpr std::array kTitles{S::titleClassic, S::titleInfo, S::titleSoft, S::titleHighlight,
                             S::titleSuccess};
constexpr std::array kMenu{S::none,         S::solid,      S::outline,  S::filled,
                           S::titleInfo,    S::markerNote, S::lockCard, S::handwritten,
                           S::gradientFill, S::glow,       S::pill,     S::gradientText,
                           S::ribbon,       S::bracket,    S::underline};

}  // namespace

std::string_view title(TextBannerStyle style) {
  return traits(style).title;
}

bool hasBackdrop(TextBannerStyle style) {
  return has(style, backdrop);
}

bool isUnboxed(TextBannerStyle style) {
  return has(style, unboxed);
}

bool hasTitle(TextBannerStyle style) {
  return has(style, titled);
}

bool hasBorderColor(TextBannerStyle style) {
  return has(style, borderColor);
}

bool usesGradient(TextBannerStyle style) {
  return has(style, gradient);
}

bool usesIllustratedText(TextBannerStyle style) {
  return has(style, illustrated);
}

QString fontName(TextBannerStyle style) {
  if (style == TextBannerStyle::handwritten) return handwritingFonts().name;
  const std::string_view name = traits(style).fontName;
  return QString::fromLatin1(name.data(), qsizetype(name.size()));
}

BannerMetrics paddingMetrics(TextBannerStyle style) {
  return traits(style).padding;
}

BannerMetrics backdropInsets(TextBannerStyle style) {
  return traits(style).insets;
}

Ink defaultBackgroundInk(TextBannerStyle style) {
  return inks(style).background;
}

Ink defaultTextInk(TextBannerStyle style) {
  return inks(style).text;
}

Ink defaultBorderInk(TextBannerStyle style) {
  return inks(style).border;
}

Ink defaultIconInk(TextBannerStyle style) {
  return inks(style).icon;
}

Ink defaultAccentInk(TextBannerStyle style) {
  return inks(style).accent;
}

TextBannerStyle galleryRepresentative(TextBannerStyle style) {
  for (TextBannerStyle titleStyle : kTitles) {
    if (style == titleStyle) return TextBannerStyle::titleInfo;
  }
  return style;
}

std::span<const TextBannerStyle> textBannerPrimaryStyles() {
  return kPrimary;
}

std::span<const TextBannerStyle> textBannerGalleryStyles() {
  return kGallery;
}

std::span<const TextBannerStyle> textBannerGalleryOrder() {
  return kGalleryOrder;
}

std::span<const TextBannerStyle> textBannerTitleStyles() {
  return kTitles;
}

std::span<const TextBannerStyle> textBannerMenuStyles() {
  return kMenu;
}

}  // namespace quillmark
