#include "app/model/AnnotationShadow.h"
#include "app/model/ArrowAppearance.h"
#include "app/model/ShadowLighting.h"

#include "platform/coding/Json.h"
#include "platform/coding/KeyedReader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace quillmark {

void PrintTo(const AnnotationShadow::Layer& layer, std::ostream* out) {
  *out << "(" << layer.blur << ", " << layer.distance << ", " << layer.opacity << ")";
}

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
using Layers = std::vector<AnnotationShadow::Layer>;

void expectLayers(const Layers& actual, const Layers& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < actual.size(); ++i) {
    EXPECT_NEAR(actual[i].blur, expected[i].blur, 1e-12) << i;
    EXPECT_NEAR(actual[i].distance, expected[i].distance, 1e-12) << i;
    EXPECT_NEAR(actual[i].opacity, expected[i].opacity, 1e-12) << i;
  }
}

AnnotationShadow withElevation(ShadowElevation elevation) {
  AnnotationShadow shadow = AnnotationShadow::defaultShadow;
  shadow.elevation = elevation;
  return shadow;
}

TEST(ShadowTest, LightingOffsetFollowsAngleAndElevation) {
  struct Row {
    double distance, rotation, angle, elevation;
    double x, y;
  };
  const double root3 = std::sqrt(3.0);
  const std::vector<Row> rows = {
      {10, 0, 90, 1, 0, 10},  {10, 0, 120, 1, 5, 5 * root3}, {10, 0, nan, 1, 5, 5 * root3},
      {10, 0, 90, 5, 0, 20},  {10, 0, 90, nan, 0, 10},       {10, 0, 200, 1, 10, 0},
      {10, 90, 90, 1, 10, 0},
  };
  for (const Row& row : rows) {
    const Point offset =
        ShadowLighting::offset(row.distance, row.rotation, row.angle, row.elevation);
    EXPECT_NEAR(offset.x, row.x, 1e-9) << row.angle << " " << row.elevation;
    EXPECT_NEAR(offset.y, row.y, 1e-9) << row.angle << " " << row.elevation;
  }
  EXPECT_EQ(ShadowLighting::defaultLighting, (ShadowLighting{120, 1}));
  EXPECT_EQ(ShadowLighting::clampedAngle(-5), 0);
  EXPECT_EQ(ShadowLighting::clampedElevation(0), 0.25);
}

TEST(ShadowTest, LightingCoding) {
  const ShadowLighting lighting{45, 1.5};
  EXPECT_EQ(writeJson(lighting.encode()), R"({"angle":45,"elevation":1.5})");
  EXPECT_EQ(ShadowLighting::decode(ValueReader(lighting.encode())), lighting);
  EXPECT_THROW(ShadowLighting::decode(ValueReader(parseJson(R"({"angle":45})"))), DecodingError);
}

TEST(ShadowTest, ElevationLayers) {
  expectLayers(withElevation(ShadowElevation::none).layers(false), {});
  expectLayers(withElevation(ShadowElevation::subtle).layers(false),
               {{3, 1.5, 0.12}, {6, 2, 0.06}});
  expectLayers(withElevation(ShadowElevation::floating).layers(true),
               {{3, 2, 0.14}, {28, 12, 0.08}});
  expectLayers(withElevation(ShadowElevation::sticker).layers(false), {{2, 1, 0.18}, {8, 4, 0.1}});
  expectLayers(withElevation(ShadowElevation::sticker).layers(true), {{0, 5.65, 0.45}});
}

TEST(ShadowTest, CustomLayersFromStoredValues) {
  AnnotationShadow shadow = withElevation(ShadowElevation::custom);
  shadow.blur = 20;
  shadow.distance = 8;
  shadow.opacity = 0.3;
  shadow.extent = 2;
  expectLayers(shadow.layers(false), {{8, 4, 0.3}, {40, 16, 0.18}});

  shadow.extent = 9;
  // The extent is capped at 3, and one below 1 is ignored.
  expectLayers(shadow.layers(false), {{12, 6, 0.3}, {60, 24, 0.18}});
  shadow.extent = 0.5;
  expectLayers(shadow.layers(false), {{4, 2, 0.3}, {20, 8, 0.18}});

  AnnotationShadow broken = withElevation(ShadowElevation::custom);
  broken.blur = nan;
  broken.distance = nan;
  broken.opacity = nan;
  expectLayers(broken.layers(false), {{3.6, 1, 0.14}, {12, 4, 0.084}});
  broken.blur = 100;
  broken.distance = -1;
  broken.opacity = 1;
  expectLayers(broken.layers(false), {{4, 0, 0.4}, {48, 0, 0.24}});

  EXPECT_EQ(shadow.layers(false).size(), 2u) << "no intensity";
  shadow.intensity = 0;
  EXPECT_TRUE(shadow.layers(false).empty());
  shadow.intensity = nan;
  EXPECT_EQ(shadow.layers(false).size(), 2u) << "a non-finite intensity is ignored";
}

TEST(ShadowTest, LayerColour) {
  AnnotationShadow shadow = AnnotationShadow::defaultShadow;
  const Ink plain = shadow.layerColor(0.14);
  EXPECT_EQ(plain, (Ink{15 / 255.0, 23 / 255.0, 42 / 255.0, 0.14}));

  shadow.intensity = 20;
  EXPECT_EQ(shadow.layerColor(0.14).a, 1) << "0.14 x 15, capped at 1";
  shadow.intensity = 2;
  EXPECT_NEAR(shadow.layerColor(0.14).a, 0.28, 1e-12);
  shadow.intensity = -1;
  EXPECT_EQ(shadow.layerColor(0.14).a, 0);

  shadow.intensity.reset();
  shadow.tint = Ink{0.5, 0.5, 0.5, 0.5};
  const Ink mixed = shadow.layerColor(0.2, Ink{1, 0, 0, 1});
  EXPECT_NEAR(mixed.r, 0.075 + 0.925 * 0.5, 1e-12);
  EXPECT_NEAR(mixed.g, 0.925 * 0.5, 1e-12);
  EXPECT_NEAR(mixed.a, 0.1, 1e-12) << "tint alpha scales the layer";
}

TEST(ShadowTest, ResolvedValuesAndFixedShadows) {
  AnnotationShadow shadow = AnnotationShadow::defaultShadow;
  EXPECT_EQ(shadow.elevation, ShadowElevation::none);
  EXPECT_EQ(AnnotationShadow::subtleDefault.elevation, ShadowElevation::subtle);
  EXPECT_EQ(shadow.resolvedIntensity(), 1);
  EXPECT_EQ(shadow.resolvedExtent(), 1);
  shadow.intensity = 99;
  shadow.extent = nan;
  shadow.blur = -3;
  shadow.distance = 30;
  shadow.opacity = nan;
  EXPECT_EQ(shadow.resolvedIntensity(), 15);
  EXPECT_EQ(shadow.resolvedExtent(), 1);
  EXPECT_EQ(shadow.resolvedBlur(), 0);
  EXPECT_EQ(shadow.resolvedDistance(), 24);
  EXPECT_EQ(shadow.resolvedOpacity(), 0.14);
}

TEST(ShadowTest, ShadowCoding) {
  const AnnotationShadow plain = AnnotationShadow::subtleDefault;
  const std::string json = writeJson(plain.encode());
  EXPECT_EQ(json, R"({"elevation":1,"blur":12,"distance":4,"opacity":0.14,"tint":{"r":)" +
                      writeJson(KeyedValue(15 / 255.0)) + R"(,"g":)" +
                      writeJson(KeyedValue(23 / 255.0)) + R"(,"b":)" +
                      writeJson(KeyedValue(42 / 255.0)) + R"(,"a":1}})");
  EXPECT_EQ(AnnotationShadow::decode(ValueReader(parseJson(json))), plain);

  AnnotationShadow full = plain;
  full.elevation = ShadowElevation::custom;
  full.intensity = 2;
  full.extent = 1.5;
  EXPECT_EQ(AnnotationShadow::decode(ValueReader(parseJson(writeJson(full.encode())))), full);

  for (
      const char* bad : {
          R"({"elevation":5,"blur":1,"distance":1,"opacity":0.1,"tint":{"r":0,"g":0,"b":0,"a":1}})",
          R"({"elevation":1,"distance":1,"opacity":0.1,"tint":{"r":0,"g":0,"b":0,"a":1}})",
          R"({"elevation":1,"blur":1,"distance":1,"opacity":0.1,"tint":{"r":0,"g":0,"b":0}})",
      }) {
    EXPECT_THROW(AnnotationShadow::decode(ValueReader(parseJson(bad))), DecodingError) << bad;
  }
}

TEST(ShadowTest, ArrowPresetAppearances) {
  struct Row {
    ArrowPreset preset;
    ArrowPathStyle path;
    double curvature, width;
    Ink border;
    double borderWidth;
    ArrowHeadStyle head;
  };
  const std::vector<Row> rows = {
      {ArrowPreset::basic, ArrowPathStyle::standard, 0.28, 30, Ink::white, 0,
       ArrowHeadStyle::filled},
      {ArrowPreset::handDrawn, ArrowPathStyle::curved, 0.28, 13, Ink::white, 0,
       ArrowHeadStyle::open},
      {ArrowPreset::cartoon, ArrowPathStyle::curved, 0.18, 42, inkFromBytes(28, 28, 30), 5,
       ArrowHeadStyle::filled},
      {ArrowPreset::marker, ArrowPathStyle::curved, 0.36, 42, Ink::white, 0,
       ArrowHeadStyle::filled},
  };
  for (const Row& row : rows) {
    ArrowAppearance expected;
    expected.preset = row.preset;
    expected.path = row.path;
    expected.curvature = row.curvature;
    expected.straighten = 0;
    expected.shadow = false;
    expected.glow = false;
    expected.glowColor = std::nullopt;
    expected.width = row.width;
    expected.strokeVisible = true;
    expected.glowAmount = 1;
    expected.border = row.border;
    expected.borderWidth = row.borderWidth;
    expected.reverseCurve = false;
    expected.fadeTail = false;
    expected.head = row.head;
    EXPECT_EQ(appearance(row.preset), expected) << title(row.preset);
  }
  EXPECT_EQ(fromRawValue<ArrowPreset>(4), std::nullopt);
  EXPECT_EQ(ArrowAppearance::defaultCurvature, 0.28);
  EXPECT_EQ(ArrowAppearance::defaultBorderWidth, 12);
}

}  // namespace
}  // namespace quillmark
