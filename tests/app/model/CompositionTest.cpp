#include "app/model/Composition.h"

#include "platform/coding/Json.h"
#include "platform/coding/KeyedReader.h"
#include "platform/coding/KeyedValue.h"
#include "platform/coding/PropertyList.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace quillmark {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

std::vector<std::string> keysOf(const KeyedValue& value) {
  std::vector<std::string> keys;
  for (const auto& member : value.asDictionary()) keys.push_back(member.first);
  return keys;
}

KeyedValue without(KeyedValue value, std::string_view key) {
  std::erase_if(value.asDictionary(),
                [&](const KeyedValue::Member& member) { return member.first == key; });
  return value;
}

Composition decodeJson(const std::string& json) {
  return Composition::decode(ValueReader(parseJson(json)));
}

Composition everyFieldSet() {
  Composition composition;
  composition.background = Background::electric;
  composition.padding = 48.5;
  composition.customWatermark = QString::fromUtf8("© Ünïcode / \"quoted\" 🎉");
  composition.cornerRadius = 12;
  composition.innerCornerRadius = 7.25;
  composition.shadowLighting = ShadowLighting{45, 1.5};
  composition.floatingShadow = 0;
  composition.spotlightDimBackground = false;
  composition.watermarkIntensity = 0.3;
  WatermarkStyle style;
  style.type = WatermarkType::single;
  style.placement = WatermarkPlacement::topLeft;
  style.appearance = WatermarkAppearance::standard;
  composition.watermarkStyle = style;
  composition.borderEnabled = true;
  composition.borderStyle = ImageBorderStyle::whiteFrame;
  composition.borderWidth = 14;
  composition.crop = 0.25;
  composition.cropOffset = Point{-0.5, 0.75};
  composition.widescreen = true;
  composition.widescreenLevel = 0;
  composition.widescreenAlignment = WidescreenAlignment::right;
  composition.presentationMode = ScreenshotPresentationMode::framed;
  return composition;
}

TEST(CompositionTest, DefaultsAndPlain) {
  const Composition& defaults = Composition::defaults();
  EXPECT_EQ(defaults, Composition{});
  EXPECT_EQ(defaults.background, Background::quillmark);
  EXPECT_EQ(defaults.padding, 32);
  EXPECT_EQ(defaults.cornerRadius, 60);
  EXPECT_EQ(defaults.innerCornerRadius, 60);
  EXPECT_EQ(defaults.effectiveInnerCornerRadius(), 60);
  EXPECT_TRUE(defaults.spotlightDimBackground);
  EXPECT_EQ(defaults.watermarkIntensity, 0.65);
  EXPECT_EQ(defaults.borderStyle, ImageBorderStyle::gradient);
  EXPECT_EQ(defaults.presentationMode, ScreenshotPresentationMode::floating);
  EXPECT_FALSE(defaults.shadowLighting || defaults.floatingShadow || defaults.watermarkStyle ||
               defaults.borderWidth || defaults.widescreen || defaults.widescreenLevel ||
               defaults.widescreenAlignment);

  Composition plain = defaults;
  plain.background = Background::transparent;
  plain.padding = 0;
  plain.cornerRadius = 0;
  plain.innerCornerRadius = 0.0;
  EXPECT_EQ(Composition::plain(), plain);
  EXPECT_EQ(Composition::plain().effectivePadding(), 0);
  EXPECT_FALSE(Composition::plain().hasWidescreen());
}

TEST(CompositionTest, EnumerationTitlesAndRawText) {
  EXPECT_EQ(title(ScreenshotPresentationMode::floating), "Floating on Background");
  EXPECT_EQ(title(ScreenshotPresentationMode::framed), "Framed by Background");
  EXPECT_EQ(presentationModeFromRawText("floating"), ScreenshotPresentationMode::floating);
  EXPECT_EQ(presentationModeFromRawText("framed"), ScreenshotPresentationMode::framed);
  for (const char* text : {"Floating", "FRAMED", "", "floating ", "0"}) {
    EXPECT_EQ(presentationModeFromRawText(text), std::nullopt) << text;
  }
  EXPECT_EQ(allCases<WidescreenAlignment>().size(), 3u);
  EXPECT_EQ(title(WidescreenAlignment::left), "Left");
  EXPECT_EQ(title(WidescreenAlignment::center), "Center");
  EXPECT_EQ(title(WidescreenAlignment::right), "Right");
}

TEST(CompositionTest, EncodingWritesPresentFieldsInOrder) {
  EXPECT_EQ(writeJson(Composition::defaults().encode()),
            R"({"background":11,"padding":32,"customWatermark":"","cornerRadius":60,)"
            R"("innerCornerRadius":60,"spotlightDimBackground":true,"watermarkIntensity":0.65,)"
            R"("borderEnabled":false,"borderStyle":0,"crop":0,"cropOffset":[0,0],)"
            R"("presentationMode":"floating"})");

  Composition bare;
  bare.innerCornerRadius.reset();
  EXPECT_EQ(
      keysOf(bare.encode()),
      (std::vector<std::string>{"background", "padding", "customWatermark", "cornerRadius",
                                "spotlightDimBackground", "watermarkIntensity", "borderEnabled",
                                "borderStyle", "crop", "cropOffset", "presentationMode"}));
  EXPECT_EQ(
      keysOf(everyFieldSet().encode()),
      (std::vector<std::string>{
          "background", "padding", "customWatermark", "cornerRadius", "innerCornerRadius",
          "shadowLighting", "floatingShadow", "spotlightDimBackground", "watermarkIntensity",
          "watermarkStyle", "borderEnabled", "borderStyle", "borderWidth", "crop", "cropOffset",
          "widescreen", "widescreenLevel", "widescreenAlignment", "presentationMode"}));
  const KeyedValue encoded = everyFieldSet().encode();
  EXPECT_EQ(*encoded.find("presentationMode"), KeyedValue("framed"));
  EXPECT_EQ(*encoded.find("widescreenLevel"), KeyedValue(0));
  EXPECT_EQ(*encoded.find("widescreenAlignment"), KeyedValue(2));
  EXPECT_EQ(*encoded.find("cropOffset"), KeyedValue(KeyedValue::Array{-0.5, 0.75}));
}

TEST(CompositionTest, RoundTripsThroughJsonAndBinaryPropertyList) {
  Composition outOfRange = everyFieldSet();
  outOfRange.padding = -50;
  outOfRange.cornerRadius = 1e6;
  outOfRange.crop = 7;
  outOfRange.cropOffset = Point{-9, 9};
  outOfRange.widescreenLevel = 40;
  outOfRange.watermarkStyle->size = 500;
  const std::vector<Composition> compositions = {Composition::defaults(), Composition::plain(),
                                                 everyFieldSet(), outOfRange};
  for (const Composition& composition : compositions) {
    const KeyedValue encoded = composition.encode();
    for (JsonForm form : {JsonForm::standard, JsonForm::canonical}) {
      EXPECT_EQ(Composition::decode(ValueReader(parseJson(writeJson(encoded, form)))), composition);
    }
    EXPECT_EQ(Composition::decode(ValueReader(readPropertyList(writeBinaryPropertyList(encoded)))),
              composition);
  }
}

TEST(CompositionTest, DecodingIsStrict) {
  const KeyedValue encoded = everyFieldSet().encode();
  for (const char* key :
       {"background", "padding", "customWatermark", "cornerRadius", "spotlightDimBackground",
        "watermarkIntensity", "borderEnabled", "borderStyle", "crop", "cropOffset"}) {
    EXPECT_THROW(Composition::decode(ValueReader(without(encoded, key))), DecodingError) << key;
    KeyedValue nulled = encoded;
    nulled.set(key, KeyedValue());
    EXPECT_THROW(Composition::decode(ValueReader(nulled)), DecodingError) << key;
  }

  const KeyedValue badLighting(KeyedValue::Dictionary{{"angle", KeyedValue(45)}});
  const KeyedValue badWatermark = without(WatermarkStyle{}.encode(), "appearance");
  const std::vector<std::pair<const char*, KeyedValue>> invalid = {
      {"background", KeyedValue(26)},
      {"background", KeyedValue(-1)},
      {"background", KeyedValue(2.5)},
      {"borderStyle", KeyedValue(27)},
      {"widescreenAlignment", KeyedValue(3)},
      {"presentationMode", KeyedValue("Framed")},
      {"presentationMode", KeyedValue("")},
      {"presentationMode", KeyedValue(1)},
      {"padding", KeyedValue("32")},
      {"spotlightDimBackground", KeyedValue(1)},
      {"customWatermark", KeyedValue(5)},
      {"cropOffset", KeyedValue(KeyedValue::Array{0.5})},
      {"cropOffset", KeyedValue(KeyedValue::Array{0.5, 0.5, 0.5})},
      {"cropOffset", KeyedValue(KeyedValue::Array{"0", "0"})},
      {"cropOffset", KeyedValue(KeyedValue::Dictionary{{"x", 0}, {"y", 0}})},
      {"widescreenLevel", KeyedValue(1.5)},
      {"widescreen", KeyedValue("yes")},
      {"innerCornerRadius", KeyedValue(true)},
      {"shadowLighting", badLighting},
      {"watermarkStyle", badWatermark},
  };
  for (const auto& [key, value] : invalid) {
    KeyedValue changed = encoded;
    changed.set(key, value);
    EXPECT_THROW(Composition::decode(ValueReader(changed)), DecodingError) << key;
  }
  EXPECT_THROW(decodeJson("[]"), DecodingError);
}

TEST(CompositionTest, DecodingFillsAbsentFields) {
  const KeyedValue encoded = everyFieldSet().encode();
  EXPECT_EQ(Composition::decode(ValueReader(without(encoded, "presentationMode"))).presentationMode,
            ScreenshotPresentationMode::floating);

  KeyedValue sparse = encoded;
  for (const char* key : {"innerCornerRadius", "shadowLighting", "floatingShadow", "watermarkStyle",
                          "borderWidth", "widescreen", "widescreenLevel", "widescreenAlignment"}) {
    sparse = without(sparse, key);
  }
  sparse.set("unknownKey", KeyedValue("ignored"));
  Composition expected = everyFieldSet();
  expected.innerCornerRadius.reset();
  expected.shadowLighting.reset();
  expected.floatingShadow.reset();
  expected.watermarkStyle.reset();
  expected.borderWidth.reset();
  expected.widescreen.reset();
  expected.widescreenLevel.reset();
  expected.widescreenAlignment.reset();
  EXPECT_EQ(Composition::decode(ValueReader(sparse)), expected);

  // A null optional counts as absent.
  KeyedValue nulled = encoded;
  nulled.set("borderWidth", KeyedValue());
  EXPECT_EQ(Composition::decode(ValueReader(nulled)).borderWidth, std::nullopt);

  // JSON cannot tell 2 from 2.0: an integral real is a level.
  KeyedValue integral = encoded;
  integral.set("widescreenLevel", KeyedValue(2.0));
  EXPECT_EQ(Composition::decode(ValueReader(integral)).widescreenLevel, 2);
}

TEST(CompositionTest, EqualityIsFieldByField) {
  Composition withInner;
  withInner.innerCornerRadius = 18.0;
  Composition withoutInner;
  withoutInner.innerCornerRadius.reset();
  // Same effective value, different stored value.
  EXPECT_EQ(withInner.effectiveInnerCornerRadius(), withoutInner.effectiveInnerCornerRadius());
  EXPECT_NE(withInner, withoutInner);

  Composition styled;
  styled.watermarkStyle = WatermarkStyle{};
  EXPECT_NE(styled, Composition{});
  Composition otherStyle = styled;
  otherStyle.watermarkStyle->angle = 10;
  EXPECT_NE(styled, otherStyle);
  Composition text;
  text.customWatermark = "x";
  EXPECT_NE(text, Composition{});
}

// Rows of (a change to a default composition, the expected effective value).
template <typename T>
struct EffectiveRow {
  const char* label;
  std::function<void(Composition&)> change;
  T expected;
};

template <typename T, typename Read>
void expectEffective(const std::vector<EffectiveRow<T>>& rows, Read read) {
  for (const EffectiveRow<T>& row : rows) {
    Composition composition;
    row.change(composition);
    EXPECT_EQ(read(composition), row.expected) << row.label;
  }
}

TEST(CompositionTest, EffectivePaddingIsAlwaysUsable) {
  const auto padding = [](double value) { return [value](Composition& c) { c.padding = value; }; };
  expectEffective<double>(
      {
          {"stored", padding(32), 32},
          {"zero", padding(0), 0},
          {"at maximum", padding(400), 400},
          {"just past maximum", padding(400.5), 400},
          {"huge", padding(1e300), 400},
          {"negative", padding(-5), 0},
          {"not a number", padding(nan), 0},
          {"infinite", padding(infinity), 0},
          {"negative infinite", padding(-infinity), 0},
          {"transparent", [](Composition& c) { c.background = Background::transparent; }, 0},
          {"transparent, not a number",
           [](Composition& c) {
             c.background = Background::transparent;
             c.padding = nan;
           },
           0},
      },
      [](const Composition& c) { return c.effectivePadding(); });
}

TEST(CompositionTest, EffectiveRadii) {
  const auto outer = [](double value) {
    return [value](Composition& c) { c.cornerRadius = value; };
  };
  expectEffective<double>(
      {
          {"stored", outer(100), 100},
          {"above", outer(250), 200},
          {"negative", outer(-5), 0},
          {"not a number", outer(nan), 60},
          {"infinite", outer(infinity), 60},
      },
      [](const Composition& c) { return c.effectiveCornerRadius(); });

  const auto inner = [](std::optional<double> innerRadius, double cornerRadius,
                        ScreenshotPresentationMode mode) {
    return [=](Composition& c) {
      c.innerCornerRadius = innerRadius;
      c.cornerRadius = cornerRadius;
      c.presentationMode = mode;
    };
  };
  const auto floating = ScreenshotPresentationMode::floating;
  const auto framed = ScreenshotPresentationMode::framed;
  expectEffective<double>(
      {
          {"stored", inner(30, 60, framed), 30},
          {"above", inner(250, 60, floating), 200},
          {"negative", inner(-5, 60, framed), 0},
          {"absent floating", inner(std::nullopt, 60, floating), 18},
          {"absent framed", inner(std::nullopt, 60, framed), 22.5},
          {"absent framed, large outer", inner(std::nullopt, 300, framed), 75},
          {"absent framed, outer not a number", inner(std::nullopt, nan, framed), 22.5},
          {"absent framed, negative outer", inner(std::nullopt, -10, framed), 0},
          {"not a number framed", inner(nan, 60, framed), 22.5},
          {"infinite floating", inner(infinity, 60, floating), 18},
      },
      [](const Composition& c) { return c.effectiveInnerCornerRadius(); });
}

TEST(CompositionTest, EffectiveShadowWatermarkAndBorder) {
  const auto shadow = [](std::optional<double> value) {
    return [value](Composition& c) { c.floatingShadow = value; };
  };
  expectEffective<double>(
      {
          {"absent", shadow(std::nullopt), 36},
          {"zero", shadow(0), 0},
          {"stored", shadow(50), 50},
          {"above", shadow(500), 200},
          {"negative", shadow(-1), 0},
          {"not a number", shadow(nan), 36},
      },
      [](const Composition& c) { return c.effectiveFloatingShadow(); });

  const auto intensity = [](double value) {
    return [value](Composition& c) { c.watermarkIntensity = value; };
  };
  expectEffective<double>(
      {
          {"stored", intensity(0.3), 0.3},
          {"above", intensity(1.5), 1},
          {"negative", intensity(-1), 0},
          {"not a number", intensity(nan), 0.65},
      },
      [](const Composition& c) { return c.effectiveWatermarkIntensity(); });

  const auto border = [](std::optional<double> value) {
    return [value](Composition& c) { c.borderWidth = value; };
  };
  expectEffective<std::optional<double>>(
      {
          {"absent", border(std::nullopt), std::nullopt},
          {"stored", border(20), 20},
          {"negative", border(-3), 0},
          {"above", border(100), 72},
          {"not a number", border(nan), std::nullopt},
          {"infinite", border(infinity), std::nullopt},
      },
      [](const Composition& c) { return c.effectiveBorderWidth(); });

  Composition lit;
  EXPECT_EQ(lit.effectiveShadowLighting(), (ShadowLighting{120, 1}));
  lit.shadowLighting = ShadowLighting{45, 1.5};
  EXPECT_EQ(lit.effectiveShadowLighting(), (ShadowLighting{45, 1.5}));
}

TEST(CompositionTest, EffectiveWidescreen) {
  struct Row {
    const char* label;
    Background background;
    std::optional<bool> widescreen;
    std::optional<std::int64_t> level;
    int expectedLevel;
    bool expectedHasWidescreen;
  };
  const Background q = Background::quillmark;
  const Background none = Background::transparent;
  const std::vector<Row> rows = {
      {"nothing stored", q, std::nullopt, std::nullopt, 0, false},
      {"switch on", q, true, std::nullopt, 3, true},
      {"switch off", q, false, std::nullopt, 0, false},
      {"level 0 wins over the switch", q, true, 0, 0, false},
      {"level", q, std::nullopt, 2, 2, true},
      {"level above", q, std::nullopt, 9, 6, true},
      {"level negative", q, std::nullopt, -2, 0, false},
      {"level extreme", q, false, std::numeric_limits<std::int64_t>::max(), 6, true},
      {"transparent switch", none, true, std::nullopt, 3, false},
      {"transparent level", none, std::nullopt, 4, 4, false},
  };
  for (const Row& row : rows) {
    Composition composition;
    composition.background = row.background;
    composition.widescreen = row.widescreen;
    composition.widescreenLevel = row.level;
    EXPECT_EQ(composition.effectiveWidescreenLevel(), row.expectedLevel) << row.label;
    EXPECT_EQ(composition.hasWidescreen(), row.expectedHasWidescreen) << row.label;
  }
  Composition aligned;
  EXPECT_EQ(aligned.effectiveWidescreenAlignment(), WidescreenAlignment::center);
  aligned.widescreenAlignment = WidescreenAlignment::right;
  EXPECT_EQ(aligned.effectiveWidescreenAlignment(), WidescreenAlignment::right);
}

TEST(CompositionTest, EffectiveCrop) {
  struct Row {
    double crop;
    Point offset;
    double expectedCrop;
    Point expectedOffset;
    double expectedScale;
  };
  const std::vector<Row> rows = {
      {0.5, {0.25, -0.25}, 0.5, {0.25, -0.25}, 2},
      {4, {0.5, -0.5}, 1, {0.5, -0.5}, 3},
      {1, {0, 0}, 1, {0, 0}, 3},
      {0, {0.7, 0.7}, 0, {0, 0}, 1},
      {-1, {0.7, 0.7}, 0, {0, 0}, 1},
      {nan, {0.7, 0.7}, 0, {0, 0}, 1},
      {infinity, {0.7, 0.7}, 0, {0, 0}, 1},
      {0.2, {3, nan}, 0.2, {1, 0}, 1.4},
      {0.2, {-infinity, -3}, 0.2, {0, -1}, 1.4},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.crop) + " (" + std::to_string(row.offset.x) + ", " +
                 std::to_string(row.offset.y) + ")");
    Composition composition;
    composition.crop = row.crop;
    composition.cropOffset = row.offset;
    EXPECT_EQ(composition.effectiveCrop(), row.expectedCrop);
    EXPECT_EQ(composition.effectiveCropOffset(), row.expectedOffset);
    EXPECT_DOUBLE_EQ(composition.cropScale(), row.expectedScale);
  }
  EXPECT_EQ(Composition::clampCropOffset(-2, 0.5), (Point{-1, 0.5}));
  EXPECT_EQ(Composition::clampCropOffset(nan, infinity), (Point{0, 0}));
}

}  // namespace
}  // namespace quillmark
