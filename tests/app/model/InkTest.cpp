#include "app/model/AnnotationColorPreset.h"
#include "app/model/Ink.h"
#include "app/model/RedactionColor.h"
#include "app/model/SpotlightColorPreset.h"

#include "app/model/EnumerationCoding.h"
#include "platform/coding/Json.h"
#include "platform/coding/KeyedReader.h"
#include "platform/coding/KeyedValue.h"

#include <QColor>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string_view>
#include <vector>

namespace quillmark {

void PrintTo(const Ink& ink, std::ostream* out) {
  *out << "Ink(" << ink.r << ", " << ink.g << ", " << ink.b << ", " << ink.a << ")";
}

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Platform colour maths may differ from ours in the last digits.
constexpr double colorTolerance = 1e-9;

void expectNear(const Ink& actual, const Ink& expected, double tolerance) {
  EXPECT_NEAR(actual.r, expected.r, tolerance);
  EXPECT_NEAR(actual.g, expected.g, tolerance);
  EXPECT_NEAR(actual.b, expected.b, tolerance);
  EXPECT_NEAR(actual.a, expected.a, tolerance);
}

TEST(InkTest, OpaqueClampsEachComponent) {
  EXPECT_EQ(Ink::opaque(nan, -0.5, 2), (Ink{0, 0, 1, 1}));
  EXPECT_EQ(Ink::opaque(0.25, 1, std::numeric_limits<double>::infinity()), (Ink{0.25, 1, 0, 1}));
}

TEST(InkTest, ContrastingInkIsBlackOnlyForNearWhite) {
  EXPECT_EQ((Ink{1, 1, 1, 0}).contrastingInk(), Ink::black) << "alpha is not looked at";
  EXPECT_EQ((Ink{0.999995, 1, 1, 1}).contrastingInk(), Ink::black);
  EXPECT_EQ((Ink{0.9999, 1, 1, 1}).contrastingInk(), Ink::white);
  EXPECT_EQ((Ink{1, 1, 1 + 1e-5, 1}).contrastingInk(), Ink::white) << "the bound is strict";
  EXPECT_EQ((Ink{0, 0, 0, 1}).contrastingInk(), Ink::white);
}

TEST(InkTest, ContrastingLabelInkFollowsRelativeLuminance) {
  EXPECT_EQ(Ink::contrastingLabelInk(0x5E / 255.0, 0x5C / 255.0, 0xE6 / 255.0), Ink::white)
      << "indigo, luminance about 0.158";
  EXPECT_EQ(Ink::contrastingLabelInk(0x0A / 255.0, 0x6C / 255.0, 1), Ink::black)
      << "blue, luminance about 0.180";
  EXPECT_EQ(Ink::contrastingLabelInk(nan, nan, nan), Ink::white) << "clamped to black first";
  EXPECT_EQ(Ink::contrastingLabelInk(2, 2, 2), Ink::black);
}

TEST(InkTest, EncodesAsFourKeysAndDecodesStrictly) {
  const Ink ink{0.1, 0.2, 0.3, 0.4};
  const KeyedValue encoded = ink.encode();
  EXPECT_EQ(writeJson(encoded), R"({"r":0.1,"g":0.2,"b":0.3,"a":0.4})");
  EXPECT_EQ(Ink::decode(ValueReader(parseJson(writeJson(encoded)))), ink);
  EXPECT_EQ(Ink::decode(ValueReader(parseJson(R"({"a":1,"b":0,"g":1,"r":0,"x":5})"))),
            (Ink{0, 1, 0, 1}))
      << "integers read as numbers, unknown keys ignored";

  for (const char* bad : {R"({"r":0,"g":0,"b":0})", R"({"r":0,"g":0,"b":0,"a":"1"})",
                          R"({"r":0,"g":0,"b":0,"a":null})", R"([0,0,0,1])"}) {
    EXPECT_THROW(Ink::decode(ValueReader(parseJson(bad))), DecodingError) << bad;
  }
}

TEST(InkTest, ConvertsFromAndToPlatformColours) {
  expectNear(Ink::fromColor(QColor::fromRgbF(0.25f, 0.5f, 0.75f, 0.5f)), Ink{0.25, 0.5, 0.75, 0.5},
             1e-4);
  // Other colour models convert to sRGB.
  expectNear(Ink::fromColor(QColor::fromHsvF(0, 1, 1)), Ink{1, 0, 0, 1}, 1e-4);
  EXPECT_EQ(Ink::fromColor(QColor()), Ink::systemPink) << "a failed conversion";

  const QColor color = Ink{0.2, 0.4, 0.6, 1}.color();
  EXPECT_NEAR(color.redF(), 0.2, 1e-4);
  EXPECT_NEAR(color.blueF(), 0.6, 1e-4);
  EXPECT_TRUE((Ink{nan, 0, 0, nan}).color().isValid()) << "non-finite components are drawable";
}

TEST(InkTest, HueSaturationBrightnessRoundTrips) {
  struct Row {
    Ink ink;
    HueSaturationBrightness hsb;
  };
  const std::vector<Row> rows = {
      {{1, 0, 0, 1}, {0, 1, 1, 1}},
      {{0, 1, 0, 1}, {1.0 / 3, 1, 1, 1}},
      {{0, 0, 1, 0.5}, {2.0 / 3, 1, 1, 0.5}},
      {{1, 0, 1, 1}, {5.0 / 6, 1, 1, 1}},
      {{0.2, 0.4, 0.6, 1}, {7.0 / 12, 2.0 / 3, 0.6, 1}},
      {{0.5, 0.5, 0.5, 1}, {0, 0, 0.5, 1}},
      {{0, 0, 0, 1}, {0, 0, 0, 1}},
  };
  for (const Row& row : rows) {
    const HueSaturationBrightness hsb = row.ink.hueSaturationBrightness();
    EXPECT_NEAR(hsb.hue, row.hsb.hue, colorTolerance);
    EXPECT_NEAR(hsb.saturation, row.hsb.saturation, colorTolerance);
    EXPECT_NEAR(hsb.brightness, row.hsb.brightness, colorTolerance);
    EXPECT_EQ(hsb.alpha, row.hsb.alpha);
    expectNear(Ink::fromHueSaturationBrightness(hsb.hue, hsb.saturation, hsb.brightness, hsb.alpha),
               row.ink, colorTolerance);
  }
  // Hue wraps around.
  expectNear(Ink::fromHueSaturationBrightness(1.25, 1, 1), Ink{0.5, 1, 0, 1}, colorTolerance);
}

struct ColorPresetRow {
  AnnotationColorPreset preset;
  std::string_view title;
  std::uint32_t hex;
  std::string_view hexString;
  Ink label;
};

TEST(InkTest, AnnotationColorPresetsAreTheTenPickerColours) {
  const std::vector<ColorPresetRow> rows = {
      {AnnotationColorPreset::red, "Red", 0xFF3B30, "#FF3B30", Ink::black},
      {AnnotationColorPreset::orange, "Orange", 0xFF9500, "#FF9500", Ink::black},
      {AnnotationColorPreset::yellow, "Yellow", 0xFFD60A, "#FFD60A", Ink::black},
      {AnnotationColorPreset::green, "Green", 0x30D158, "#30D158", Ink::black},
      {AnnotationColorPreset::magenta, "Magenta", 0xFF2D92, "#FF2D92", Ink::black},
      {AnnotationColorPreset::blue, "Blue", 0x0A6CFF, "#0A6CFF", Ink::black},
      {AnnotationColorPreset::indigo, "Indigo", 0x5E5CE6, "#5E5CE6", Ink::white},
      {AnnotationColorPreset::teal, "Teal", 0x0E9AA7, "#0E9AA7", Ink::black},
      {AnnotationColorPreset::charcoal, "Charcoal", 0x1C1C1E, "#1C1C1E", Ink::white},
      {AnnotationColorPreset::white, "White", 0xFFFFFF, "#FFFFFF", Ink::black},
  };
  ASSERT_EQ(allCases<AnnotationColorPreset>().size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const ColorPresetRow& row = rows[i];
    SCOPED_TRACE(row.title);
    EXPECT_EQ(allCases<AnnotationColorPreset>()[i], row.preset);
    EXPECT_EQ(rawValue(row.preset), int(i));
    EXPECT_EQ(title(row.preset), row.title);
    EXPECT_EQ(hex(row.preset), row.hex);
    EXPECT_EQ(hexString(row.preset), row.hexString);
    const Ink expected{((row.hex >> 16) & 0xFF) / 255.0, ((row.hex >> 8) & 0xFF) / 255.0,
                       (row.hex & 0xFF) / 255.0, 1};
    EXPECT_EQ(ink(row.preset), expected);
    EXPECT_EQ(Ink::contrastingLabelInk(expected.r, expected.g, expected.b), row.label);
  }
  EXPECT_EQ(fromRawValue<AnnotationColorPreset>(10), std::nullopt);
}

TEST(InkTest, PresetMatchingAllowsATinyDifference) {
  const Ink red = ink(AnnotationColorPreset::red);
  const Ink halfRed{red.r, red.g, red.b, 0.5};
  EXPECT_FALSE(matches(AnnotationColorPreset::red, halfRed));
  EXPECT_TRUE(matches(AnnotationColorPreset::red, halfRed, AlphaComparison::ignored));
  EXPECT_TRUE(
      matches(AnnotationColorPreset::red, Ink{red.r - 1e-6, red.g + 1e-6, red.b + 1e-6, 1 - 1e-6}));
  EXPECT_FALSE(matches(AnnotationColorPreset::red, Ink{red.r, red.g + 2e-5, red.b, 1}));
  EXPECT_FALSE(matches(AnnotationColorPreset::orange, red));
}

TEST(InkTest, RedactionColoursAreFiveStoredChoices) {
  struct Row {
    RedactionColor color;
    std::string_view title;
    Ink ink;
    Ink label;
  };
  const std::vector<Row> rows = {
      {RedactionColor::black, "Black", {0, 0, 0, 1}, Ink::white},
      {RedactionColor::white, "White", {1, 1, 1, 1}, Ink::black},
      {RedactionColor::charcoal, "Charcoal", {0.18, 0.18, 0.2, 1}, Ink::white},
      {RedactionColor::red, "Red", {1, 0.22, 0.3, 1}, Ink::black},
      {RedactionColor::yellow, "Yellow", {1, 214.0 / 255, 10.0 / 255, 1}, Ink::black},
  };
  ASSERT_EQ(allCases<RedactionColor>().size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].title);
    EXPECT_EQ(allCases<RedactionColor>()[i], rows[i].color);
    EXPECT_EQ(title(rows[i].color), rows[i].title);
    EXPECT_EQ(ink(rows[i].color), rows[i].ink);
    EXPECT_EQ(labelInk(rows[i].color), rows[i].label);
    EXPECT_EQ(decodeEnumeration<RedactionColor>(ValueReader(encodeEnumeration(rows[i].color))),
              rows[i].color);
  }
  EXPECT_THROW(decodeEnumeration<RedactionColor>(ValueReader(KeyedValue(5))), DecodingError);
  EXPECT_EQ(redactionMaskInk, Ink::black);
}

TEST(InkTest, SpotlightPresetsMatchIgnoringAlpha) {
  struct Row {
    SpotlightColorPreset preset;
    std::string_view title;
    Ink ink;
  };
  const std::vector<Row> rows = {
      {SpotlightColorPreset::yellow, "Yellow", {1, 1, 0.25, 1}},
      {SpotlightColorPreset::green, "Green", {0.3, 1, 0.35, 1}},
      {SpotlightColorPreset::red, "Red", {1, 0.2, 0.3, 1}},
      {SpotlightColorPreset::orange, "Orange", {1, 0.6, 0.15, 1}},
      {SpotlightColorPreset::cyan, "Cyan", {0.1, 0.9, 1, 1}},
      {SpotlightColorPreset::magenta, "Magenta", {1, 0.2, 0.85, 1}},
  };
  ASSERT_EQ(allCases<SpotlightColorPreset>().size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].title);
    EXPECT_EQ(allCases<SpotlightColorPreset>()[i], rows[i].preset);
    EXPECT_EQ(title(rows[i].preset), rows[i].title);
    EXPECT_EQ(ink(rows[i].preset), rows[i].ink);
    Ink translucent = rows[i].ink;
    translucent.a = 0.2;
    EXPECT_TRUE(matches(rows[i].preset, translucent));
  }
  EXPECT_FALSE(matches(SpotlightColorPreset::yellow, Ink{1, 1, 0.2501, 1}));
}

}  // namespace
}  // namespace quillmark
