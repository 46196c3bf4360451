#include "app/model/BannerIcon.h"
#include "app/model/EnumerationCoding.h"
#include "app/model/HandwritingFonts.h"
#include "app/model/HolographicPalette.h"
#include "app/model/NeonBorderPalette.h"
#include "app/model/TextBannerGradient.h"
#include "app/model/TextBannerStyle.h"

#include "platform/coding/KeyedReader.h"
#include "platform/coding/KeyedValue.h"
#include "platform/symbols/SymbolRegistry.h"
#include "platform/text/FontRegistry.h"

#include <QFileInfo>
#include <QFont>
#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace quillmark {
namespace {

const QString kFontsFolder = QStringLiteral(QUILLMARK_SOURCE_DIR "/resources/Fonts");
const QString kSymbolsFolder = QStringLiteral(QUILLMARK_SOURCE_DIR "/resources/Symbols");

// Our HSB conversion works in sRGB; the platform's calibrated colours may
// differ from it in the third decimal.
constexpr double hsbTolerance = 1e-3;

void expectInk(const Ink& actual, const Ink& expected, double tolerance = 1e-12) {
  EXPECT_NEAR(actual.r, expected.r, tolerance);
  EXPECT_NEAR(actual.g, expected.g, tolerance);
  EXPECT_NEAR(actual.b, expected.b, tolerance);
  EXPECT_NEAR(actual.a, expected.a, tolerance);
}

void expectInks(const std::vector<Ink>& actual, const std::vector<Ink>& expected,
                double tolerance = 1e-12) {
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < actual.size(); ++i) {
    SCOPED_TRACE("stop " + std::to_string(i));
    expectInk(actual[i], expected[i], tolerance);
  }
}

class TextBannerStyleTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { FontRegistry::registerBundledFonts(kFontsFolder); }
};

struct StyleRow {
  TextBannerStyle style;
  const char* title;
  // b backdrop, u unboxed, t title, c border colour, g gradient, i illustrated.
  const char* traits;
  const char* fontName;  // empty: the handwriting font
  BannerMetrics padding;
  BannerMetrics insets;
};

using S = TextBannerStyle;

// clang-format off
const StyleRow kStyles[] = {
  {S::none, "Plain Text", "u", "Impact", {0.5, 0.5}, {0.3, 0.2}},
  {S::white, "White Banner", "bc", "Impact", {0.85, 0.52}, {0.65, 0.32}},
  {S::pink, "Pink Banner", "bc", "Impact", {0.5, 0.5}, {0.3, 0.2}},
  {S::blue, "Blue Banner", "b", "Impact", {0.5, 0.5}, {0.3, 0.2}},
  {S::outline, "Outline", "bc", "Impact", {0.5, 0.5}, {0.3, 0.2}},
  {S::filled, "Filled", "b", "Impact", {0.5, 0.5}, {0.3, 0.2}},
  {S::gradientBorder, "Gradient Border", "bcg", "Impact", {0.5, 0.5}, {0.3, 0.2}},
  {S::gradientFill, "Gradient Fill", "bg", "Impact", {0.5, 0.5}, {0.3, 0.2}},
  {S::shadow, "Shadow", "b", "Impact", {0.5, 0.5}, {0.3, 0.2}},
  {S::glow, "Glow", "bc", "Impact", {0.8, 0.8}, {0.3, 0.2}},
  {S::pill, "Dark Pill", "b", "Impact", {1.2, 0.7}, {1, 0.5}},
  {S::sticky, "Highlight", "b", "Impact", {0.5, 0.5}, {0.3, 0.2}},
  {S::warning, "Alert", "bc", "Impact", {1.3, 0.5}, {0.3, 0.2}},
  {S::ribbon, "Ribbon", "b", "Impact", {1.35, 0.52}, {0.65, 0.32}},
  {S::caption, "Caption", "b", "Impact", {0.5, 0.8}, {0.3, 0.2}},
  {S::solid, "Solid", "b", "Impact", {0.5, 0.5}, {0.3, 0.2}},
  {S::bracket, "Bracket", "bc", "Impact", {0.5, 0.5}, {0.3, 0.2}},
  {S::underline, "Underline", "bc", "Impact", {0.5, 0.8}, {0.3, 0.2}},
  {S::cornerFold, "Corner Fold", "b", "Impact", {0.9, 0.5}, {0.7, 0.2}},
  {S::tape, "Tape", "b", "Impact", {0.8, 0.52}, {0.6, 0.32}},
  {S::handwritten, "Handwritten", "u", "", {0.5, 0.5}, {0.3, 0.2}},
  {S::holographic, "Holographic", "bc", "Impact", {1.2, 0.7}, {1, 0.5}},
  {S::neon, "Neon", "bc", "Impact", {1.5, 1}, {1, 0.5}},
  {S::glass, "Glass", "bc", "Impact", {1.1, 0.85}, {0.6, 0.35}},
  {S::titleClassic, "Editorial", "btc", "Helvetica", {0.95, 0.85}, {0.75, 0.65}},
  {S::titleInfo, "Editorial Banner", "btc", "Helvetica", {0.95, 0.85}, {0.75, 0.65}},
  {S::titleSoft, "Accent", "btc", "Helvetica", {0.95, 0.85}, {0.75, 0.65}},
  {S::titleHighlight, "Note", "btc", "Helvetica", {0.95, 0.85}, {0.75, 0.65}},
  {S::titleSuccess, "Status", "btc", "Helvetica", {0.95, 0.85}, {0.75, 0.65}},
  {S::gradientText, "Gradient Text", "cg", "Helvetica", {0.5, 0.5}, {0, 0}},
  {S::markerNote, "Marker Note", "bc", "Kalam-Bold", {0.9, 1.1}, {0.55, 0.4}},
  {S::lockCard, "Lock Card", "btc", "HelveticaNeue", {3.2, 3.4}, {0.55, 0.38}},
  {S::comicBurst, "Comic Burst", "bi", "HelveticaNeue-CondensedBlack", {1.4, 1.5}, {1.05, 1.1}},
  {S::retroLetterpress, "Retro Letterpress", "bi", "HelveticaNeue-BoldItalic", {0.6, 0.7}, {0.3, 0.4}},
};
// clang-format on

bool hasTrait(const StyleRow& row, char trait) {
  return std::string(row.traits).find(trait) != std::string::npos;
}

TEST_F(TextBannerStyleTest, EveryStyleHasItsTraitsMetricsAndRawValue) {
  ASSERT_EQ(allCases<TextBannerStyle>().size(), std::size(kStyles));
  for (std::size_t i = 0; i < std::size(kStyles); ++i) {
    const StyleRow& row = kStyles[i];
    SCOPED_TRACE(row.title);
    EXPECT_EQ(rawValue(row.style), int(i));
    EXPECT_EQ(title(row.style), row.title);
    EXPECT_EQ(hasBackdrop(row.style), hasTrait(row, 'b'));
    EXPECT_EQ(isUnboxed(row.style), hasTrait(row, 'u'));
    EXPECT_EQ(hasTitle(row.style), hasTrait(row, 't'));
    EXPECT_EQ(hasBorderColor(row.style), hasTrait(row, 'c'));
    EXPECT_EQ(usesGradient(row.style), hasTrait(row, 'g'));
    EXPECT_EQ(usesIllustratedText(row.style), hasTrait(row, 'i'));
    EXPECT_EQ(paddingMetrics(row.style), row.padding);
    EXPECT_EQ(backdropInsets(row.style), row.insets);
    const KeyedValue encoded = encodeEnumeration(row.style);
    EXPECT_EQ(encoded, KeyedValue(std::int64_t(i)));
    EXPECT_EQ(decodeEnumeration<TextBannerStyle>(ValueReader(encoded)), row.style);
  }
  EXPECT_EQ(fromRawValue<TextBannerStyle>(34), std::nullopt);
  EXPECT_THROW(decodeEnumeration<TextBannerStyle>(ValueReader(KeyedValue(34))), DecodingError);
}

TEST_F(TextBannerStyleTest, EveryBannerFontResolvesToARealFace) {
  for (const StyleRow& row : kStyles) {
    SCOPED_TRACE(row.title);
    const QString name = fontName(row.style);
    if (*row.fontName) {
      EXPECT_EQ(name.toStdString(), row.fontName);
    }
    const std::optional<FontFace> face = FontRegistry::face(name);
    ASSERT_TRUE(face.has_value()) << name.toStdString();
    EXPECT_TRUE(QFileInfo(face->file).isFile()) << face->file.toStdString();
  }
  // The faces that stand in must carry the weight and slant the names ask for.
  const std::optional<FontFace> marker = FontRegistry::face(fontName(S::markerNote));
  ASSERT_TRUE(marker);
  EXPECT_EQ(marker->postScriptName, "Kalam-Bold");
  EXPECT_TRUE(marker->bundled);
  const std::optional<FontFace> retro = FontRegistry::face(fontName(S::retroLetterpress));
  ASSERT_TRUE(retro);
  EXPECT_TRUE(retro->bold());
  EXPECT_TRUE(retro->italic);
  const std::optional<FontFace> comic = FontRegistry::face(fontName(S::comicBurst));
  ASSERT_TRUE(comic);
  EXPECT_TRUE(comic->bold());
}

TEST_F(TextBannerStyleTest, HandwritingFontIsTheBundledCaveat) {
  const HandwritingFonts& fonts = handwritingFonts();
  EXPECT_EQ(fonts.name, "Caveat-Regular");
  EXPECT_EQ(fontName(S::handwritten), "Caveat-Regular");
  ASSERT_TRUE(fonts.regular && fonts.bold);
  EXPECT_EQ(fonts.regular->postScriptName, "Caveat-Regular");
  EXPECT_EQ(fonts.bold->postScriptName, "Caveat-Bold");

  EXPECT_DOUBLE_EQ(handwritingFont(false, 22).pointSizeF(), 22);
  EXPECT_DOUBLE_EQ(handwritingFont(true, std::numeric_limits<double>::quiet_NaN()).pointSizeF(),
                   16);
  EXPECT_DOUBLE_EQ(handwritingFont(true, -3).pointSizeF(), 16);
  EXPECT_EQ(FontRegistry::face(fontName(S::handwritten)), fonts.regular);
}

TEST_F(TextBannerStyleTest, HandwritingFontFallsBackToNoteworthyThenTheSystemFont) {
  FontRegistry::hideFacesForTesting({QStringLiteral("Caveat")});
  const HandwritingFonts noteworthy = chooseHandwritingFonts();
  FontRegistry::hideFacesForTesting({QStringLiteral("Caveat"), QStringLiteral("Kalam")});
  const HandwritingFonts system = chooseHandwritingFonts();
  FontRegistry::hideFacesForTesting({});

  EXPECT_EQ(noteworthy.name, "Noteworthy-Light");
  ASSERT_TRUE(noteworthy.regular && noteworthy.bold);
  EXPECT_EQ(noteworthy.regular->family, "Kalam");
  EXPECT_FALSE(noteworthy.regular->bold());
  EXPECT_EQ(noteworthy.bold->postScriptName, "Kalam-Bold");

  const std::optional<FontFace> systemFace = FontRegistry::systemFace();
  ASSERT_TRUE(systemFace);
  ASSERT_TRUE(system.regular);
  EXPECT_EQ(system.regular, systemFace);
  EXPECT_EQ(FontRegistry::face(system.name), systemFace);
  EXPECT_TRUE(system.bold.has_value());

  EXPECT_EQ(chooseHandwritingFonts().name, "Caveat-Regular");
}

TEST_F(TextBannerStyleTest, GalleryAndMenuLists) {
  const auto gallery = textBannerGalleryOrder();
  ASSERT_EQ(gallery.size(), 29u);
  EXPECT_EQ(gallery[0], S::none);
  EXPECT_TRUE(std::equal(textBannerPrimaryStyles().begin(), textBannerPrimaryStyles().end(),
                         gallery.begin() + 1));
  EXPECT_TRUE(std::equal(textBannerGalleryStyles().begin(), textBannerGalleryStyles().end(),
                         gallery.begin() + 4));
  EXPECT_EQ(std::vector<S>(textBannerPrimaryStyles().begin(), textBannerPrimaryStyles().end()),
            (std::vector<S>{S::solid, S::outline, S::filled}));
  const auto contains = [](std::span<const S> list, S style) {
    return std::find(list.begin(), list.end(), style) != list.end();
  };
  // Each style at most once; warning nowhere; one card for the title family.
  EXPECT_EQ(std::set<S>(gallery.begin(), gallery.end()).size(), 29u);
  for (S style : allCases<S>()) {
    const bool otherTitle = contains(textBannerTitleStyles(), style) && style != S::titleInfo;
    EXPECT_EQ(contains(gallery, style), style != S::warning && !otherTitle) << title(style);
  }
  EXPECT_FALSE(contains(textBannerMenuStyles(), S::warning));
  EXPECT_EQ(std::vector<S>(textBannerMenuStyles().begin(), textBannerMenuStyles().end()),
            (std::vector<S>{S::none, S::solid, S::outline, S::filled, S::titleInfo, S::markerNote,
                            S::lockCard, S::handwritten, S::gradientFill, S::glow, S::pill,
                            S::gradientText, S::ribbon, S::bracket, S::underline}));

  for (S style : allCases<S>()) {
    const S expected = contains(textBannerTitleStyles(), style) ? S::titleInfo : style;
    EXPECT_EQ(galleryRepresentative(style), expected) << title(style);
  }
  EXPECT_DOUBLE_EQ(textBannerTitleFontScale, 1.12);
}

TEST_F(TextBannerStyleTest, DefaultInks) {
  // Plain styles: white ground, black everything else.
  for (S style : {S::none, S::white, S::handwritten}) {
    SCOPED_TRACE(std::string(title(style)));
    EXPECT_EQ(defaultBackgroundInk(style), Ink::white);
    for (Ink ink : {defaultTextInk(style), defaultBorderInk(style), defaultIconInk(style),
                    defaultAccentInk(style)}) {
      EXPECT_EQ(ink, Ink::black);
    }
  }
  // A title family: its colour opaque as the accent and at 0.2 as the border.
  EXPECT_EQ(defaultAccentInk(S::titleInfo), (Ink{0.02, 0.2, 0.52, 1}));
  EXPECT_EQ(defaultBorderInk(S::titleInfo), (Ink{0.02, 0.2, 0.52, 0.2}));
  EXPECT_EQ(defaultIconInk(S::titleInfo), (Ink{0, 0.48, 1, 1}));
  for (S style : textBannerTitleStyles()) {
    SCOPED_TRACE(std::string(title(style)));
    const Ink accent = defaultAccentInk(style);
    EXPECT_EQ(defaultBorderInk(style), (Ink{accent.r, accent.g, accent.b, 0.2}));
    EXPECT_EQ(defaultTextInk(style), (Ink{0.28, 0.31, 0.38, 1}));
  }
  EXPECT_EQ(defaultBackgroundInk(S::tape), (Ink{0.81, 0.83, 0.85, 0.9}));
  EXPECT_EQ(defaultBorderInk(S::glass), (Ink{1, 1, 1, 0.9}));
  EXPECT_EQ(defaultBorderInk(S::holographic), (Ink{0.7, 0.64, 0.85, 0.4}));
  EXPECT_EQ(defaultTextInk(S::glow), inkFromBytes(0, 204, 255));
  EXPECT_EQ(defaultBorderInk(S::glow), inkFromBytes(255, 45, 146));
  EXPECT_EQ(defaultBorderInk(S::warning), (Ink{0.85, 0.05, 0.15, 1}));
  EXPECT_EQ(defaultAccentInk(S::cornerFold), (Ink{0.12, 0.16, 0.3, 1}));
  EXPECT_EQ(defaultBorderInk(S::gradientText), Ink::white);
}

TEST_F(TextBannerStyleTest, BannerIconsAreInTheSymbolRegistry) {
  const SymbolRegistry registry(kSymbolsFolder);
  QSet<QString> titles;
  QSet<QString> symbols;
  for (BannerIcon icon : allCases<BannerIcon>()) {
    const QString symbol = QString::fromUtf8(symbolName(icon).data(), symbolName(icon).size());
    SCOPED_TRACE(symbol.toStdString());
    EXPECT_TRUE(SymbolRegistry::contains(symbol));
    EXPECT_TRUE(QFileInfo(registry.svgPath(symbol)).isFile());
    titles.insert(QString::fromUtf8(title(icon).data(), title(icon).size()));
    symbols.insert(symbol);
  }
  EXPECT_EQ(titles.size(), 37);
  EXPECT_EQ(symbols.size(), 37);
  EXPECT_EQ(title(BannerIcon::gear), "Settings");
  EXPECT_EQ(symbolName(BannerIcon::target), "scope");
  EXPECT_EQ(symbolName(BannerIcon::shield), "checkmark.shield");
  EXPECT_EQ(fromRawValue<BannerIcon>(37), std::nullopt);
  EXPECT_THROW(decodeEnumeration<BannerIcon>(ValueReader(KeyedValue(37))), DecodingError);
  EXPECT_EQ(decodeEnumeration<BannerIcon>(ValueReader(KeyedValue(36))), BannerIcon::shield);

  const auto picker = bannerIconPickerOrder();
  ASSERT_EQ(picker.size(), 37u);
  const std::vector<BannerIcon> leading(picker.begin(), picker.begin() + 5);
  EXPECT_EQ(leading,
            (std::vector<BannerIcon>{BannerIcon::lock, BannerIcon::sparkle, BannerIcon::info,
                                     BannerIcon::document, BannerIcon::checkmark}));
  for (std::size_t i = 5; i < picker.size(); ++i) EXPECT_EQ(rawValue(picker[i]), int(i));
}

TEST_F(TextBannerStyleTest, GradientStopsAndTints) {
  const std::vector<std::string_view> titles{"Spectrum", "Aurora", "Sunset", "Ocean",
                                             "Blue\u2013Purple"};
  ASSERT_EQ(allCases<TextBannerGradient>().size(), titles.size());
  for (TextBannerGradient gradient : allCases<TextBannerGradient>()) {
    EXPECT_EQ(title(gradient), titles[std::size_t(rawValue(gradient))]);
    const std::span<const Ink> stops = colors(gradient);
    EXPECT_EQ(stops.size(), gradient == TextBannerGradient::spectrum ? 5u : 3u);
    EXPECT_EQ(colors(gradient, std::nullopt), std::vector<Ink>(stops.begin(), stops.end()));
  }
  EXPECT_EQ(colors(TextBannerGradient::spectrum)[1], inkFromBytes(255, 45, 146));
  EXPECT_THROW(decodeEnumeration<TextBannerGradient>(ValueReader(KeyedValue(5))), DecodingError);

  expectInks(colors(TextBannerGradient::ocean, Ink::black),
             {Ink{0.38, 0.38, 0.38, 1}, Ink{0, 0, 0, 1}, Ink{0, 0, 0, 1}});
  // The tint's own alpha does not carry over.
  expectInks(colors(TextBannerGradient::aurora, Ink{1, 0.5, 0, 0.3}),
             {Ink{1, 0.5 + 0.5 * 0.38, 0.38, 1}, Ink{1, 0.5, 0, 1}, Ink{0.55, 0.275, 0, 1}});
}

TEST_F(TextBannerStyleTest, HolographicPalette) {
  const std::vector<Ink> pastels{Ink{1, 0.76, 0.9, 1}, Ink{0.84, 0.82, 1, 1}, Ink{0.75, 0.95, 1, 1},
                                 Ink{1, 0.8, 0.96, 1}, Ink{0.6, 0.75, 1, 1}};
  expectInks(HolographicPalette::colors(std::nullopt), pastels);
  // Pure white is a grey of brightness 1: e = 1.
  expectInks(HolographicPalette::colors(Ink::white), pastels);
  // A grey of brightness 0: e = 0.55.
  std::vector<Ink> dimmed = pastels;
  for (Ink& ink : dimmed) ink = Ink{ink.r * 0.55, ink.g * 0.55, ink.b * 0.55, 1};
  expectInks(HolographicPalette::colors(Ink{0, 0, 0, 0.5}), dimmed);

  // Red: hue 0, saturation 1, brightness 1. Stop 0 is hue 0.12 at saturation
  // 0.35; stop 4 has its saturation limited to 0.48 and brightness 0.9.
  const std::vector<Ink> red = HolographicPalette::colors(Ink{1, 0, 0, 0.4});
  ASSERT_EQ(red.size(), 5u);
  expectInk(red[0], Ink{1, 0.902, 0.65, 1}, hsbTolerance);
  expectInk(red[2], Ink{0.945, 0.725, 1, 1}, hsbTolerance);
  expectInk(red[4], Ink{0.9, 0.468, 0.7272, 1}, hsbTolerance);
}

TEST_F(TextBannerStyleTest, NeonPaletteAndCore) {
  const std::vector<Ink> tube{Ink{1, 0.02, 0.78, 1}, Ink{0.5, 0.05, 1, 1}, Ink{0.05, 0.3, 1, 1},
                              Ink{0, 0.9, 1, 1}};
  expectInks(NeonBorderPalette::colors(std::nullopt), tube);
  std::vector<Ink> faded = tube;
  for (Ink& ink : faded) ink.a = 0.5;
  expectInks(NeonBorderPalette::colors(Ink{0.5, 0.5, 0.5, 0.5}), faded);

  // Red at alpha 0.8: saturation and brightness stay 1; hues -0.18, 0, 0.16, 0.34.
  expectInks(NeonBorderPalette::colors(Ink{1, 0, 0, 0.8}),
             {Ink{0.92, 0, 1, 0.8}, Ink{1, 0, 0, 0.8}, Ink{1, 0.96, 0, 0.8}, Ink{0, 1, 0.04, 0.8}},
             hsbTolerance);
  // A dull colour is raised to saturation 0.82 and brightness 0.92.
  const std::vector<Ink> dull = NeonBorderPalette::colors(Ink{0.5, 0.25, 0.25, 1});
  const HueSaturationBrightness hsb = dull[1].hueSaturationBrightness();
  EXPECT_NEAR(hsb.hue, 0, hsbTolerance);
  EXPECT_NEAR(hsb.saturation, 0.82, hsbTolerance);
  EXPECT_NEAR(hsb.brightness, 0.92, hsbTolerance);

  expectInk(NeonBorderPalette::coreInk(std::nullopt, true), Ink{0.82, 0.91, 1, 0.9});
  expectInk(NeonBorderPalette::coreInk(std::nullopt, false), Ink{0.9, 0.92, 1, 1});
  expectInk(NeonBorderPalette::coreInk(Ink{0, 0.5, 1, 0.5}, true), Ink{0.8, 0.9, 1, 0.45});
  expectInk(NeonBorderPalette::coreInk(Ink{0, 0.5, 1, 0.5}, false), Ink{0.86, 0.93, 1, 0.5});
}

}  // namespace
}  // namespace quillmark
