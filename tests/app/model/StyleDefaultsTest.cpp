#include "app/model/AnnotationColorPreset.h"
#include "app/model/AnnotationShadow.h"
#include "app/model/ArrowAppearance.h"
#include "app/model/ArrowStyle.h"
#include "app/model/CounterStyle.h"
#include "app/model/FreehandEllipse.h"
#include "app/model/FreehandStroke.h"
#include "app/model/HighlightStyleDefaults.h"
#include "app/model/ParagraphStyle.h"
#include "app/model/RectangleStyle.h"
#include "app/model/RedactStyle.h"
#include "app/model/ShapeBorderSizing.h"
#include "app/model/ShapeStyle.h"
#include "app/model/SpotlightStyle.h"
#include "app/model/TextRotation.h"

#include "platform/coding/Json.h"
#include "platform/coding/KeyedReader.h"
#include "platform/geometry/Rect.h"

#include <QString>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace quillmark {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

TEST(StyleDefaultsTest, FixedInks) {
  struct Row {
    const char* name;
    Ink ink;
    int r, g, b;
  };
  const std::vector<Row> rows = {
      {"defaultMarkup", Ink::defaultMarkup, 255, 20, 147},
      {"white", Ink::white, 255, 255, 255},
      {"ShapeStyle.defaultColor", ShapeStyle::defaultColor, 255, 45, 146},
      {"ShapeStyle.defaultFillColor", ShapeStyle::defaultFillColor, 255, 255, 255},
      {"RedactStyle.defaultCustomColor", RedactStyle::defaultCustomColor, 0, 0, 0},
      {"ArrowStyle.defaultColor", ArrowStyle::defaultColor, 255, 59, 48},
      {"ArrowStyle.defaultBorderColor", ArrowStyle::defaultBorderColor, 255, 255, 255},
      {"ArrowAppearance.defaultBorderColor", ArrowAppearance::defaultBorderColor, 255, 214, 10},
      {"CounterStyle.defaultBackground", CounterStyle::defaultBackground, 255, 255, 255},
      {"CounterStyle.defaultForeground", CounterStyle::defaultForeground, 255, 45, 146},
      {"CounterStyle.defaultBorderColor", CounterStyle::defaultBorderColor, 255, 45, 146},
      {"HighlightStyleDefaults.color", HighlightStyleDefaults::color, 255, 214, 10},
      {"AnnotationShadow.defaultTint", AnnotationShadow::defaultTint, 15, 23, 42},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(row.ink, (Ink{row.r / 255.0, row.g / 255.0, row.b / 255.0, 1})) << row.name;
  }
  EXPECT_EQ(Ink::defaultFreehand, (Ink{1, 0.22, 0.3, 1}));
  EXPECT_EQ(SpotlightStyle::defaultFillColor, (Ink{1, 1, 0.25, 1}));
  EXPECT_EQ(SpotlightStyle::defaultColor, (Ink{1, 0.78, 0.13, 1}));
}

TEST(StyleDefaultsTest, ClampsUseFallbackThenRange) {
  struct Row {
    const char* name;
    std::function<double(double)> clamp;
    double input;
    double expected;
  };
  const std::vector<Row> rows = {
      {"spotlight intensity NaN", SpotlightStyle::clampedIntensity, nan, 0.7},
      {"spotlight intensity 0", SpotlightStyle::clampedIntensity, 0, 0.15},
      {"spotlight intensity 2", SpotlightStyle::clampedIntensity, 2, 1},
      {"spotlight fill NaN", SpotlightStyle::clampedFillIntensity, nan, 0.5},
      {"spotlight fill -1", SpotlightStyle::clampedFillIntensity, -1, 0},
      {"spotlight zoom 5", SpotlightStyle::clampedZoom, 5, 3},
      {"spotlight zoom 0.5", SpotlightStyle::clampedZoom, 0.5, 1},
      {"spotlight zoom inf", SpotlightStyle::clampedZoom, infinity, 1},
      {"arrow width 100", ArrowStyle::clampedWidth, 100, 72},
      {"arrow width 1", ArrowStyle::clampedWidth, 1, 3},
      {"arrow width NaN", ArrowStyle::clampedWidth, nan, 30},
      {"arrow border -1", ArrowStyle::clampedBorderWidth, -1, 0},
      {"arrow border inf", ArrowStyle::clampedBorderWidth, infinity, 5},
      {"arrow border 60", ArrowStyle::clampedBorderWidth, 60, 48},
      {"pattern size NaN", RedactStyle::clampedPatternSize, nan, 0.5},
      {"pattern size 2", RedactStyle::clampedPatternSize, 2, 1},
      {"text size NaN", RedactStyle::clampedTextSize, nan, 1},
      {"text size 0", RedactStyle::clampedTextSize, 0, 0.15},
      {"text size 9", RedactStyle::clampedTextSize, 9, 1.5},
      {"rounding NaN", RectangleStyle::clampedRounding, nan, 0},
      {"rounding 3", RectangleStyle::clampedRounding, 3, 1},
      {"highlight NaN", HighlightStyleDefaults::clampedIntensity, nan, 0.35},
      {"highlight 0", HighlightStyleDefaults::clampedIntensity, 0, 0.05},
      {"highlight 0.6", HighlightStyleDefaults::clampedIntensity, 0.6, 0.6},
  };
  for (const Row& row : rows) EXPECT_EQ(row.clamp(row.input), row.expected) << row.name;
}

TEST(StyleDefaultsTest, MinimumPatternedBorderWidth) {
  using ShapeBorderSizing::minimumWidth;
  // Length term max(2.25, 4 / 2), base term 3 / 2, rounded up to a tenth.
  EXPECT_DOUBLE_EQ(minimumWidth(Tool::rectangle, ShapeBorderStyle::dotted, 1, 1, 2, 2), 2.3);
  EXPECT_DOUBLE_EQ(minimumWidth(Tool::rectangle, ShapeBorderStyle::dotted, 0.01, 1, 2, 2), 96);
  EXPECT_DOUBLE_EQ(minimumWidth(Tool::rectangle, ShapeBorderStyle::solid, 0.01, 1, 2, 2), 1);
  EXPECT_DOUBLE_EQ(minimumWidth(Tool::arrow, ShapeBorderStyle::dotted, 0.01, 1, 2, 2), 1);
  // Circle dashes: max(1.75, 3 / 2) = 1.75 against 2 / 1; no backing scale gives the gap.
  EXPECT_DOUBLE_EQ(minimumWidth(Tool::circle, ShapeBorderStyle::dashed, 1, 1, 1, 2), 2);
  EXPECT_DOUBLE_EQ(minimumWidth(Tool::circle, ShapeBorderStyle::dashed, 1, 1, 4, nan), 3);
  // Invalid zoom, stroke scale and density count as 1.
  EXPECT_DOUBLE_EQ(minimumWidth(Tool::rectangle, ShapeBorderStyle::dotted, 0, nan, -2, 2),
                   minimumWidth(Tool::rectangle, ShapeBorderStyle::dotted, 1, 1, 1, 2));
  EXPECT_DOUBLE_EQ(minimumWidth(Tool::rectangle, ShapeBorderStyle::dashed, 4, 4, 4, 2), 1);
}

TEST(StyleDefaultsTest, CornerRadius) {
  const Rect narrow(0, 0, 10, 100);
  EXPECT_DOUBLE_EQ(RectangleStyle::cornerRadius(0.2, narrow), 4) << "1.6 raised to 4";
  const Rect square(0, 0, 100, 100);
  EXPECT_DOUBLE_EQ(RectangleStyle::cornerRadius(5, square), 48);
  EXPECT_DOUBLE_EQ(RectangleStyle::cornerRadius(nan, square), 28);
  EXPECT_DOUBLE_EQ(RectangleStyle::cornerRadius(-1, square), 8);
  EXPECT_DOUBLE_EQ(RectangleStyle::cornerRadius(0.5, Rect(0, 0, -200, 100)), 28)
      << "a negative size counts by its length";
}

TEST(StyleDefaultsTest, SanitizedRedactionLabel) {
  using RedactStyle::sanitizedLabelText;
  EXPECT_EQ(sanitizedLabelText(QString(200, QLatin1Char('x'))).size(), 128);
  EXPECT_EQ(sanitizedLabelText(QStringLiteral("A\nB")), QStringLiteral("A B"));
  EXPECT_EQ(sanitizedLabelText(QStringLiteral("A\r\nB\t")), QStringLiteral("A  B "));
  EXPECT_EQ(sanitizedLabelText(QStringLiteral("\u202Eevil")), QStringLiteral(" evil"))
      << "a bidirectional override is a format control";
  EXPECT_EQ(sanitizedLabelText(QString()), QString());

  // 128 user-perceived characters, even when each is several code units.
  const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
  QString many;
  for (int i = 0; i < 130; ++i) many += family;
  const QString kept = sanitizedLabelText(many);
  EXPECT_EQ(kept, many.left(128 * family.size())) << "joiners inside an emoji sequence stay";
}

TEST(StyleDefaultsTest, TextRotationSnapsToNearestLowerOnTies) {
  const std::vector<std::pair<double, double>> rows = {
      {200, 180},     {100, 90},    {105, 90}, {-3.5, -7}, {3.5, 0},     {nan, 0},
      {-infinity, 0}, {-400, -180}, {11, 7},   {11.5, 15}, {-170, -180}, {140, 135},
  };
  for (const auto& [input, expected] : rows) {
    EXPECT_EQ(TextRotation::snapped(input), expected) << input;
  }
  const auto quick = TextRotation::quickAngles();
  EXPECT_EQ(std::vector<double>(quick.begin(), quick.end()),
            (std::vector<double>{0, -15, -7, 7, 15}));
  const auto snaps = TextRotation::snapAngles();
  ASSERT_EQ(snaps.size(), 19u);
  EXPECT_TRUE(std::is_sorted(snaps.begin(), snaps.end()));
}

TEST(StyleDefaultsTest, HighlightDefaultColour) {
  EXPECT_TRUE(HighlightStyleDefaults::isDefaultColor(Ink{0.3, 0.1, 0.9, 0}));
  Ink yellow = ink(AnnotationColorPreset::yellow);
  yellow.a = 0.5;
  EXPECT_TRUE(HighlightStyleDefaults::isDefaultColor(yellow));
  EXPECT_FALSE(HighlightStyleDefaults::isDefaultColor(Ink{1, 1, 0, 1}));
}

TEST(StyleDefaultsTest, CounterSwatches) {
  const auto backgrounds = CounterStyle::backgroundChoices();
  ASSERT_EQ(backgrounds.size(), 8u);
  EXPECT_EQ(backgrounds[0], CounterStyle::lightGray);
  EXPECT_EQ(backgrounds[1], (Ink{0, 0, 0, 0}));
  EXPECT_EQ(backgrounds[7], inkFromBytes(28, 28, 30));
  const auto foregrounds = CounterStyle::foregroundChoices();
  ASSERT_EQ(foregrounds.size(), 7u);
  EXPECT_EQ(foregrounds[0], inkFromBytes(10, 108, 255));
  EXPECT_EQ(foregrounds[6], inkFromBytes(255, 45, 146));
}

TEST(StyleDefaultsTest, KalamGetsFixedLineHeights) {
  const ParagraphStyle kalam = paragraphStyle(TextAlignment::center, "Kalam", 40);
  EXPECT_EQ(kalam.alignment, TextAlignment::center);
  EXPECT_EQ(kalam.lineHeightMultiple, 0.78);
  EXPECT_EQ(kalam.minimumLineHeight, 40);
  EXPECT_EQ(kalam.maximumLineHeight, 40);
  EXPECT_EQ(paragraphStyle(TextAlignment::right, "Kalam Bold", 40),
            paragraphStyle(TextAlignment::right))
      << "only the exact family";
  EXPECT_EQ(paragraphStyle(TextAlignment::left).lineHeightMultiple, 0);
}

TEST(StyleDefaultsTest, AxisLockKeepsTheDominantAxis) {
  EXPECT_EQ(FreehandStroke::axisLocked({3, -3}), (Point{3, 0})) << "a tie keeps horizontal";
  EXPECT_EQ(FreehandStroke::axisLocked({2, -3}), (Point{0, -3}));
  EXPECT_EQ(FreehandStroke::axisLocked({-5, 1}), (Point{-5, 0}));
}

TEST(StyleDefaultsTest, FreehandEllipseValidity) {
  const FreehandEllipse valid{{10, 20}, {30, 40}, 0.5};
  EXPECT_TRUE(valid.isValid());
  struct Row {
    const char* name;
    std::function<void(FreehandEllipse&)> change;
    bool valid;
  };
  const std::vector<Row> rows = {
      {"zero radius", [](FreehandEllipse& e) { e.radius.width = 0; }, false},
      {"radius 1e6", [](FreehandEllipse& e) { e.radius.height = 1'000'000; }, false},
      {"centre NaN", [](FreehandEllipse& e) { e.center.x = nan; }, false},
      {"centre 1e6", [](FreehandEllipse& e) { e.center.x = 1'000'000; }, true},
      {"centre -1e6 - 1", [](FreehandEllipse& e) { e.center.y = -1'000'001; }, false},
      {"rotation inf", [](FreehandEllipse& e) { e.rotation = infinity; }, false},
  };
  for (const Row& row : rows) {
    FreehandEllipse changed = valid;
    row.change(changed);
    EXPECT_EQ(changed.isValid(), row.valid) << row.name;
  }
}

TEST(StyleDefaultsTest, FreehandEllipseBlendBoundsAndPoints) {
  FreehandEllipse ellipse{{0, 0}, {20, 10}, std::numbers::pi / 2};
  EXPECT_TRUE(ellipse.isFullBlend());
  EXPECT_EQ(ellipse.resolvedBlend(), 1);
  ellipse.blend = 0.4;
  EXPECT_FALSE(ellipse.isFullBlend());
  EXPECT_EQ(ellipse.resolvedBlend(), 0.4);
  ellipse.blend = -1;
  EXPECT_EQ(ellipse.resolvedBlend(), 0);
  ellipse.blend = nan;
  EXPECT_TRUE(ellipse.isFullBlend());
  EXPECT_EQ(ellipse.resolvedBlend(), 1);

  // Turned a quarter: the wide axis stands upright.
  const Rect bounds = ellipse.bounds();
  EXPECT_NEAR(bounds.minX(), -10, 1e-12);
  EXPECT_NEAR(bounds.minY(), -20, 1e-12);
  EXPECT_NEAR(bounds.width(), 20, 1e-12);
  EXPECT_NEAR(bounds.height(), 40, 1e-12);
  const Point top = ellipse.pointAt(0);
  EXPECT_NEAR(top.x, 0, 1e-12);
  EXPECT_NEAR(top.y, 20, 1e-12);
  const Point side = ellipse.pointAt(std::numbers::pi / 2);
  EXPECT_NEAR(side.x, -10, 1e-12);
  EXPECT_NEAR(side.y, 0, 1e-12);
}

TEST(StyleDefaultsTest, FreehandEllipseCoding) {
  const FreehandEllipse bare{{1.5, -2}, {3, 4}, 0.25};
  EXPECT_EQ(writeJson(bare.encode()), R"({"center":[1.5,-2],"radius":[3,4],"rotation":0.25})");
  EXPECT_EQ(FreehandEllipse::decode(ValueReader(bare.encode())), bare);

  const FreehandEllipse full{{1.5, -2}, {3, 4}, 0.25, 0.5, -1, true};
  EXPECT_EQ(writeJson(full.encode()),
            R"({"center":[1.5,-2],"radius":[3,4],"rotation":0.25,"blend":0.5,)"
            R"("startAngle":-1,"clockwise":true})");
  EXPECT_EQ(FreehandEllipse::decode(ValueReader(parseJson(writeJson(full.encode())))), full);

  for (const char* bad : {
           R"({"radius":[3,4],"rotation":0})",
           R"({"center":[1],"radius":[3,4],"rotation":0})",
           R"({"center":[1,2,3],"radius":[3,4],"rotation":0})",
           R"({"center":{"x":1,"y":2},"radius":[3,4],"rotation":0})",
           R"({"center":[1,2],"radius":[3,4],"rotation":0,"clockwise":1})",
       }) {
    EXPECT_THROW(FreehandEllipse::decode(ValueReader(parseJson(bad))), DecodingError) << bad;
  }
}

}  // namespace
}  // namespace quillmark
