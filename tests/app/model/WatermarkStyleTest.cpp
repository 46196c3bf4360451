#include "app/model/WatermarkStyle.h"

#include "platform/coding/Json.h"
#include "platform/coding/KeyedReader.h"
#include "platform/coding/KeyedValue.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace quillmark {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

TEST(WatermarkStyleTest, DefaultStyle) {
  const WatermarkStyle& style = WatermarkStyle::defaultStyle;
  EXPECT_EQ(style, WatermarkStyle{});
  EXPECT_EQ(style.type, WatermarkType::tiled);
  EXPECT_EQ(style.colorMode, WatermarkColorMode::adaptive);
  EXPECT_EQ(style.size, 18);
  EXPECT_EQ(style.weight, 1);
  EXPECT_EQ(style.placement, WatermarkPlacement::bottomRight);
  EXPECT_EQ(style.insets, 24);
  EXPECT_EQ(style.scale, 1);
  EXPECT_EQ(style.spacing, 120);
  EXPECT_EQ(style.angle, -30);
  EXPECT_EQ(style.appearance, WatermarkAppearance::subtle);
  EXPECT_EQ(style.normalized(), style);
  EXPECT_FALSE(WatermarkStyle::defaultText.empty());
}

TEST(WatermarkStyleTest, NormalizedClampsEachNumber) {
  struct Row {
    const char* field;
    double WatermarkStyle::*member;
    double stored;
    double expected;
  };
  const std::vector<Row> rows = {
      {"size", &WatermarkStyle::size, 4, 8},
      {"size", &WatermarkStyle::size, 100, 72},
      {"size", &WatermarkStyle::size, nan, 18},
      {"size", &WatermarkStyle::size, 40, 40},
      {"weight", &WatermarkStyle::weight, -4, 0},
      {"weight", &WatermarkStyle::weight, 2.5, 2},
      {"weight", &WatermarkStyle::weight, -infinity, 1},
      {"insets", &WatermarkStyle::insets, 250, 200},
      {"insets", &WatermarkStyle::insets, -1, 0},
      {"insets", &WatermarkStyle::insets, infinity, 24},
      {"scale", &WatermarkStyle::scale, 0.1, 0.25},
      {"scale", &WatermarkStyle::scale, 5, 3},
      {"scale", &WatermarkStyle::scale, nan, 1},
      {"spacing", &WatermarkStyle::spacing, 10, 24},
      {"spacing", &WatermarkStyle::spacing, 1000, 400},
      {"spacing", &WatermarkStyle::spacing, infinity, 120},
      {"angle", &WatermarkStyle::angle, -120, -90},
      {"angle", &WatermarkStyle::angle, 135, 90},
      {"angle", &WatermarkStyle::angle, nan, -30},
      {"angle", &WatermarkStyle::angle, 45, 45},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.field) + " " + std::to_string(row.stored));
    WatermarkStyle style;
    style.type = WatermarkType::single;
    style.colorMode = WatermarkColorMode::dark;
    style.placement = WatermarkPlacement::topCenter;
    style.appearance = WatermarkAppearance::standard;
    style.*row.member = row.stored;
    WatermarkStyle expected = style;
    expected.*row.member = row.expected;
    EXPECT_EQ(style.normalized(), expected);
  }
}

TEST(WatermarkStyleTest, WeightNames) {
  const std::vector<std::pair<double, std::string_view>> rows = {
      {0.49, "Light"}, {0.5, "Standard"}, {1.49, "Standard"},     {1.5, "Bold"},
      {9, "Bold"},     {nan, "Standard"}, {infinity, "Standard"}, {-4, "Light"},
  };
  for (const auto& [weight, name] : rows) {
    WatermarkStyle style;
    style.weight = weight;
    EXPECT_EQ(style.weightName(), name) << weight;
  }
}

TEST(WatermarkStyleTest, PlacementGrid) {
  const std::vector<std::string_view> titles = {
      "Top left",     "Top center",  "Top right",     "Center left",  "Center",
      "Center right", "Bottom left", "Bottom center", "Bottom right",
  };
  const auto cases = allCases<WatermarkPlacement>();
  ASSERT_EQ(cases.size(), titles.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(rawValue(cases[i]), int(i));
    EXPECT_EQ(row(cases[i]), int(i) / 3);
    EXPECT_EQ(column(cases[i]), int(i) % 3);
    EXPECT_EQ(title(cases[i]), titles[i]);
  }
  EXPECT_EQ(row(WatermarkPlacement::bottomCenter), 2);
  EXPECT_EQ(column(WatermarkPlacement::bottomCenter), 1);
  EXPECT_EQ(fromRawValue<WatermarkPlacement>(9), std::nullopt);
}

TEST(WatermarkStyleTest, CodingIsStrictAndDoesNotNormalize) {
  WatermarkStyle style;
  style.type = WatermarkType::single;
  style.colorMode = WatermarkColorMode::light;
  style.size = 100;  // out of range, kept as stored
  style.weight = 1.5;
  style.placement = WatermarkPlacement::centerLeft;
  style.appearance = WatermarkAppearance::standard;
  EXPECT_EQ(writeJson(style.encode()),
            R"({"type":0,"colorMode":1,"size":100,"weight":1.5,"placement":3,"insets":24,)"
            R"("scale":1,"spacing":120,"angle":-30,"appearance":1})");
  EXPECT_EQ(WatermarkStyle::decode(ValueReader(parseJson(writeJson(style.encode())))), style);

  for (const char* key : {"type", "colorMode", "size", "weight", "placement", "insets", "scale",
                          "spacing", "angle", "appearance"}) {
    KeyedValue encoded = style.encode();
    auto& members = encoded.asDictionary();
    std::erase_if(members, [&](const KeyedValue::Member& member) { return member.first == key; });
    EXPECT_THROW(WatermarkStyle::decode(ValueReader(encoded)), DecodingError) << key;
  }
  const std::vector<std::pair<const char*, KeyedValue>> invalid = {
      {"type", KeyedValue(2)},       {"colorMode", KeyedValue(3)},  {"placement", KeyedValue(9)},
      {"placement", KeyedValue(-1)}, {"appearance", KeyedValue(2)}, {"size", KeyedValue("18")},
      {"type", KeyedValue(0.5)},
  };
  for (const auto& [key, value] : invalid) {
    KeyedValue encoded = style.encode();
    encoded.set(key, value);
    EXPECT_THROW(WatermarkStyle::decode(ValueReader(encoded)), DecodingError) << key;
  }
}

}  // namespace
}  // namespace quillmark
