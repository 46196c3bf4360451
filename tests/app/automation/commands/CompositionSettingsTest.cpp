/*
 * Checks how a JSON settings object changes a composition. applied() parses the text and hands it
 * to applyCompositionSettings, which returns a new composition or throws, so a refused object
 * yields no partial result. Keys take effect in the order given by compositionSettingKeys and not
 * in the order sent, which matters because a backdrop or border style also alters other settings.
 * These side effects are tested directly through compositionSelectingBackground and
 * compositionSelectingBorder, then again through JSON. The last tests cover stored values,
 * optional ones cleared by null, and the refusals.
 */
#include "app/automation/commands/CompositionSettings.h"
#include "app/model/Background.h"
#include "app/model/ImageBorderStyle.h"
#include "tests/app/automation/commands/CatalogTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillmark {
namespace {

namespace Catalog = AutomationCatalog;
using test::failureOf;
using test::invalid;
using test::unsupportedStyle;

// Starts from a default Composition unless one is given, so a test names only the state that
// matters to it.
Composition applied(const std::string& json, const Composition& composition = {}) {
  return Catalog::applyCompositionSettings(test::objectOf(json), composition);
}

// The text repeated to `count` characters of two code points each.
std::string accented(std::size_t count) {
  // A letter plus a combining accent is one character to a reader but two code points, which shows
  // which unit the watermark limit counts.
  std::string text;
  for (std::size_t index = 0; index < count; ++index) text += "e\u0301";
  return text;
}

const test::ThrownFailure unknownBackground{
    "UNSUPPORTED_STYLE", "Unknown background. Use the current background catalog."};

TEST(CompositionSettings, KeysApplyInTheirFixedOrder) {
  std::vector<std::string> keys(Catalog::compositionSettingKeys().begin(),
                                Catalog::compositionSettingKeys().end());
  // The order is a rule, not a listing: background comes before padding, and border_style before
  // border_enabled and border_width, so the more specific key is applied last and wins.
  EXPECT_EQ(keys, (std::vector<std::string>{
                      "presentation_mode", "background", "floating_shadow", "padding",
                      "outer_corner_radius", "inner_corner_radius", "spotlight_dim_background",
                      "border_style", "border_enabled", "border_width", "crop", "crop_offset",
                      "widescreen_level", "widescreen_alignment", "shadow_lighting", "watermark",
                      "watermark_intensity", "watermark_style"}));

  // Explicit keys win over what a backdrop or a border style brings along.
  const Composition neonOff = applied(R"({"border_style": "neon", "border_enabled": false})");
  EXPECT_EQ(neonOff.borderStyle, ImageBorderStyle::neon);
  // Choosing neon switches the border on; border_enabled comes later in the order and switches it
  // off again.
  EXPECT_FALSE(neonOff.borderEnabled);

  Composition bare;
  bare.padding = 0;
  bare.borderWidth = 12;
  // padding is sent first yet still wins. Electric turns padding 0 into 32, sets neon and drops
  // the width of 12; then padding puts back 0 and border_width stores 20.
  const Composition framed =
      applied(R"({"padding": 0, "background": "electric", "border_width": 20})", bare);
  EXPECT_EQ(framed.background, Background::electric);
  EXPECT_EQ(framed.padding, 0);
  EXPECT_EQ(framed.borderStyle, ImageBorderStyle::neon);
  EXPECT_EQ(framed.borderWidth, 20);
}

TEST(CompositionSettings, AnEmptyObjectChangesNothing) {
  Composition composition;
  // Values are set beforehand so that a silent reset to defaults would show up.
  composition.padding = 7;
  composition.watermarkStyle = WatermarkStyle::defaultStyle;
  EXPECT_EQ(applied("{}", composition), composition);
}

TEST(CompositionSettings, AChosenBackdropBringsItsBorderAndPadding) {
  Composition start;
  start.background = Background::quillmark;
  // A border unlike the one electric brings, so a replaced style and a dropped width are both
  // visible.
  start.borderStyle = ImageBorderStyle::whiteFrame;
  start.borderWidth = 9;
  start.borderEnabled = false;

  // A different backdrop with a paired border: style set, width dropped,
  // the switch untouched.
  const Composition electric = Catalog::compositionSelectingBackground(Background::electric, start);
  EXPECT_EQ(electric.borderStyle, ImageBorderStyle::neon);
  EXPECT_EQ(electric.borderWidth, std::nullopt);
  EXPECT_FALSE(electric.borderEnabled);

  // The same backdrop again changes nothing but the padding rule.
  EXPECT_EQ(Catalog::compositionSelectingBackground(Background::quillmark, start), start);
  // Padding 0 is raised to 32 even when the backdrop stays the same, while the border style and
  // its width of 9 survive because nothing new was selected.
  Composition unpadded = start;
  unpadded.padding = 0;
  Composition repadded = unpadded;
  repadded.padding = 32;
  EXPECT_EQ(Catalog::compositionSelectingBackground(Background::quillmark, unpadded), repadded);

  // Transparent keeps a zero padding and has no border to bring.
  const Composition none =
      Catalog::compositionSelectingBackground(Background::transparent, unpadded);
  EXPECT_EQ(none.padding, 0);
  EXPECT_EQ(none.borderStyle, ImageBorderStyle::whiteFrame);
  EXPECT_EQ(none.borderWidth, 9);

  // Every other offered backdrop restores the padding; sent with padding 0
  // the explicit key wins.
  for (const char* identifier : {"prism", "sunset", "coastal", "mint"}) {
    const std::string json = std::string(R"({"background": ")") + identifier + R"("})";
    EXPECT_EQ(applied(json, unpadded).padding, 32) << identifier;
  }
  EXPECT_EQ(applied(R"({"background": "none"})", unpadded).padding, 0);
  EXPECT_EQ(applied(R"({"background": "coral", "padding": 0})", unpadded).padding, 0);
  EXPECT_EQ(applied(R"({"background": "sunset"})").background, Background::iridescent);
}

TEST(CompositionSettings, ABorderStyleSwitchesTheBorderOn) {
  // Unlike a backdrop's paired border, which leaves the switch as it was, a style chosen directly
  // turns the border on.
  const Composition neon = Catalog::compositionSelectingBorder(ImageBorderStyle::neon, {});
  EXPECT_EQ(neon.borderStyle, ImageBorderStyle::neon);
  EXPECT_TRUE(neon.borderEnabled);
  // The whole composition is compared, so any other setting touched by the choice fails the test.
  Composition expected;
  expected.borderStyle = ImageBorderStyle::neon;
  expected.borderEnabled = true;
  EXPECT_EQ(neon, expected);
  EXPECT_EQ(applied(R"({"border_style": "neon"})"), expected);
}

TEST(CompositionSettings, ValuesAreStoredAsSent) {
  // Gives the optional fields values first, so that a null which clears them can be told from one
  // that is ignored.
  Composition lit;
  lit.shadowLighting = ShadowLighting{100, 1.5};
  lit.borderWidth = 4;
  lit.floatingShadow = 50;
  lit.innerCornerRadius = 10;
  lit.watermarkStyle = WatermarkStyle::defaultStyle;

  EXPECT_EQ(applied(R"({"border_width": null})", lit).borderWidth, std::nullopt);
  // 72 is the inclusive upper limit; the refusal table has 73.
  EXPECT_EQ(applied(R"({"border_width": 72})", lit).borderWidth, 72);
  EXPECT_EQ(applied(R"({"floating_shadow": null})", lit).floatingShadow, std::nullopt);
  EXPECT_EQ(applied(R"({"inner_corner_radius": null})", lit).innerCornerRadius, std::nullopt);
  EXPECT_EQ(applied(R"({"crop_offset": [-1, 0.5]})").cropOffset, (Point{-1, 0.5}));
  EXPECT_EQ(applied(R"({"widescreen_level": 3})").widescreenLevel, 3);
  EXPECT_EQ(applied(R"({"widescreen_alignment": "right"})").widescreenAlignment,
            WidescreenAlignment::right);
  EXPECT_EQ(applied(R"({"presentation_mode": "framed"})").presentationMode,
            ScreenshotPresentationMode::framed);
  // A member left out keeps its current value: elevation stays 1.5 from the composition. In the
  // next check there is no lighting to start from, so elevation falls back to 1.
  EXPECT_EQ(applied(R"({"shadow_lighting": {"angle": 90}})", lit).shadowLighting,
            (ShadowLighting{90, 1.5}));
  EXPECT_EQ(applied(R"({"shadow_lighting": {"angle": 90}})").shadowLighting,
            (ShadowLighting{90, 1}));
  EXPECT_EQ(applied(R"({"shadow_lighting": null})", lit).shadowLighting, std::nullopt);
  EXPECT_EQ(applied(R"({"watermark": ""})", lit).customWatermark, QString());
  // QString counts UTF-16 units, so 1000 accented characters of two units each give a size of 2000
  // and still pass the limit of 1000.
  EXPECT_EQ(applied(R"({"watermark": ")" + accented(1000) + R"("})").customWatermark.size(), 2000);
  EXPECT_EQ(applied(R"({"watermark_style": null})", lit).watermarkStyle, std::nullopt);

  // Members left out take the values of defaultStyle, so an empty object yields that style whole.
  WatermarkStyle single = WatermarkStyle::defaultStyle;
  single.type = WatermarkType::single;
  EXPECT_EQ(applied(R"({"watermark_style": {"type": "single"}})").watermarkStyle, single);
  EXPECT_EQ(applied(R"({"watermark_style": {}})").watermarkStyle, WatermarkStyle::defaultStyle);
  // Filled by position in the struct's field order, which here matches the order of keys in the
  // JSON below: 72 is size, 0 weight, 200 insets, 0.25 scale, 24 spacing and -90 angle.
  WatermarkStyle every{WatermarkType::single,
                       WatermarkColorMode::dark,
                       72,
                       0,
                       WatermarkPlacement::topCenter,
                       200,
                       0.25,
                       24,
                       -90,
                       WatermarkAppearance::standard};
  EXPECT_EQ(applied(R"({"watermark_style": {"type": "single", "color_mode": "dark", "size": 72,
                        "weight": 0, "placement": "top_center", "insets": 200, "scale": 0.25,
                        "spacing": 24, "angle": -90, "appearance": "standard"}})")
                .watermarkStyle,
            every);
}

TEST(CompositionSettings, TheFirstFailureRefusesTheWholeObject) {
  struct Row {
    std::string settings;
    test::ThrownFailure failure;
  };
  // A number outside its range is refused, not clamped. Names match case-sensitively, so Floating
  // and Neon fail. A background of the wrong type gets the same failure as an unknown name.
  const Row rows[] = {
      // Unknown keys are found before any value is read.
      {R"({"shadow": 1})", invalid("Unknown parameter: shadow.")},
      {R"({"background": "solid", "shadow": 1})", invalid("Unknown parameter: shadow.")},
      {R"({"background": "solid"})", unknownBackground},
      {R"({"background": "lavender"})", unknownBackground},
      {R"({"background": "ocean"})", unknownBackground},
      {R"({"background": 3})", unknownBackground},
      {R"({"presentation_mode": "Floating"})",
       invalid("presentation_mode must be floating or framed.")},
      {R"({"padding": 401})", invalid("Value must be in 0.0...400.0.")},
      {R"({"outer_corner_radius": -1})", invalid("Value must be in 0.0...200.0.")},
      {R"({"border_width": 73})", invalid("Value must be in 0.0...72.0.")},
      {R"({"border_style": "Neon"})", unsupportedStyle()},
      {R"({"border_enabled": "yes"})", invalid("Value must be a boolean.")},
      {R"({"crop_offset": [0.5]})", invalid("crop_offset must be [x,y].")},
      {R"({"crop_offset": "0.5,0.5"})", invalid("crop_offset must be [x,y].")},
      {R"({"crop_offset": [0, 2]})", invalid("Value must be in -1.0...1.0.")},
      {R"({"widescreen_level": 2.5})", invalid("widescreen_level must be an integer.")},
      {R"({"widescreen_level": 7})", invalid("Value must be in 0.0...6.0.")},
      {R"({"widescreen_alignment": "middle"})", unsupportedStyle()},
      {R"({"shadow_lighting": 5})", invalid("shadow_lighting must be an object.")},
      {R"({"shadow_lighting": {"angle": 10, "height": 1}})", invalid("Unknown parameter: height.")},
      {R"({"shadow_lighting": {"elevation": 0.2}})", invalid("Value must be in 0.25...2.0.")},
      {R"({"watermark": ")" + accented(1001) + R"("})",
       invalid("Watermark must be text of at most 1000 characters.")},
      {R"({"watermark": null})", invalid("Watermark must be text of at most 1000 characters.")},
      {R"({"watermark_style": "tiled"})", invalid("watermark_style must be an object.")},
      {R"({"watermark_style": {"font": "x"}})", invalid("Unknown parameter: font.")},
      {R"({"watermark_style": {"type": "diagonal"}})",
       invalid("Watermark type must be single or tiled.")},
      {R"({"watermark_style": {"color_mode": "auto"}})", invalid("Unknown watermark color mode.")},
      {R"({"watermark_style": {"appearance": "bold"}})", invalid("Unknown watermark appearance.")},
      {R"({"watermark_style": {"placement": "bottom-right"}})", unsupportedStyle()},
      {R"({"watermark_style": {"size": 7}})", invalid("Value must be in 8.0...72.0.")},
      {R"({"watermark_style": {"scale": 3.5}})", invalid("Value must be in 0.25...3.0.")},
      // A good key before a bad one takes no effect either.
      {R"({"padding": 10, "crop": 2})", invalid("Value must be in 0.0...1.0.")},
  };
  // The returned composition is dropped, as only the failure counts: code, message and the
  // committed and retryable flags, both expected to be false.
  for (const Row& row : rows)
    EXPECT_EQ(failureOf([&] { applied(row.settings); }), row.failure) << row.settings;
}

}  // namespace
}  // namespace quillmark
