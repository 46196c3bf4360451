#include "app/model/ToolStyleChange.h"

#include "app/model/Annotation.h"
#include "app/model/FreehandSmoothing.h"
#include "platform/text/FontRegistry.h"
#include "tests/app/model/ToolStyleChangePrinting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace quillmark {

namespace {

using Change = ToolStyleChange;
using Kind = ToolStyleChange::Kind;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr Ink blue{0.1, 0.2, 0.9, 1};
constexpr Ink translucentRed{0.9, 0.1, 0.1, 0.5};

Annotation make(Tool tool, Point start = {0, 0}, Point end = {100, 50}) {
  return Annotation(tool, start, end);
}

// One application of one change to a fresh annotation of the tool, and the
// value the same property reads back afterwards.
struct ApplyRow {
  Tool tool;
  Change change;
  Change expected;
};

std::vector<ApplyRow> applyRows() {
  const AnnotationShadow floating{ShadowElevation::floating,    4.5, 2, 12, 4, 0.14,
                                  AnnotationShadow::defaultTint};
  return {
      {Tool::freehand, Change::freehandStyle(FreehandInkStyle::marker),
       Change::freehandStyle(FreehandInkStyle::marker)},
      {Tool::freehand, Change::freehandMode(FreehandMode::straightLine),
       Change::freehandMode(FreehandMode::straightLine)},
      {Tool::freehand, Change::freehandOpacity(2), Change::freehandOpacity(1)},
      {Tool::freehand, Change::freehandOpacity(-1), Change::freehandOpacity(0)},
      {Tool::freehand, Change::freehandOpacity(nan), Change::freehandOpacity(1)},
      {Tool::freehand, Change::freehandSmoothing(0.4), Change::freehandSmoothing(0.4)},
      {Tool::freehand, Change::freehandSmoothing(nan), Change::freehandSmoothing(0.75)},
      {Tool::freehand, Change::freehandGlowColor(blue), Change::freehandGlowColor(blue)},
      {Tool::freehand, Change::freehandInnerColor(blue), Change::freehandInnerColor(blue)},
      {Tool::redact, Change::redactionPatternSize(nan), Change::redactionPatternSize(0.5)},
      {Tool::redact, Change::redactionPatternSize(3), Change::redactionPatternSize(1)},
      {Tool::redact, Change::redactionShowsLabel(true), Change::redactionShowsLabel(true)},
      {Tool::redact, Change::redactionLabelText(QStringLiteral("top\tsecret\n")),
       Change::redactionLabelText(QStringLiteral("top secret "))},
      {Tool::redact, Change::redactionCustomColor(Ink{2, 0.5, nan, 0.3}),
       Change::redactionCustomColor(Ink{1, 0.5, 0, 1})},
      {Tool::redact, Change::redactionTextSize(2), Change::redactionTextSize(1.5)},
      {Tool::redact, Change::redactionTextSize(0.1), Change::redactionTextSize(0.15)},
      {Tool::redact, Change::redactionTextSize(infinity), Change::redactionTextSize(1)},
      {Tool::highlight, Change::highlightColor(blue), Change::highlightColor(blue)},
      {Tool::highlight, Change::highlightIntensity(0), Change::highlightIntensity(0.05)},
      {Tool::highlight, Change::highlightIntensity(nan), Change::highlightIntensity(0.35)},
      {Tool::highlight, Change::highlightStyle(HighlightStyle::handmade),
       Change::highlightStyle(HighlightStyle::handmade)},
      {Tool::highlight, Change::highlightSnap(false), Change::highlightSnap(false)},
      {Tool::text, Change::bannerColors(blue, std::nullopt),
       Change::bannerColors(blue, std::nullopt)},
      {Tool::text, Change::bannerTitleColor(blue), Change::bannerTitleColor(blue)},
      {Tool::text, Change::bannerIconColor(blue), Change::bannerIconColor(blue)},
      {Tool::text, Change::bannerIcon(BannerIcon::star), Change::bannerIcon(BannerIcon::star)},
      {Tool::text, Change::bannerIconVisible(false), Change::bannerIconVisible(false)},
      {Tool::text, Change::bannerBorderColor(blue), Change::bannerBorderColor(blue)},
      {Tool::text, Change::textBackdrop(translucentRed), Change::textBackdrop(translucentRed)},
      {Tool::text, Change::textBackdrop(Ink{1, 1, 1, 0}), Change::textBackdrop(std::nullopt)},
      {Tool::text, Change::textBackdropRounding(1.5), Change::textBackdropRounding(1)},
      {Tool::text, Change::textBackdropRounding(nan), Change::textBackdropRounding(0)},
      {Tool::text, Change::handwritingWeight(true), Change::handwritingWeight(true)},
      {Tool::rectangle, Change::shapeBorderStyle(ShapeBorderStyle::dashed),
       Change::shapeBorderStyle(ShapeBorderStyle::dashed)},
      {Tool::text, Change::shapeBorderStyle(ShapeBorderStyle::dashed),
       Change::shapeBorderStyle(ShapeBorderStyle::solid)},
      {Tool::rectangle, Change::shapeKind(Tool::circle), Change::shapeKind(Tool::circle)},
      {Tool::rectangle, Change::shapeKind(Tool::arrow), Change::shapeKind(Tool::rectangle)},
      {Tool::arrow, Change::shapeKind(Tool::circle), Change::shapeKind(Tool::arrow)},
      {Tool::rectangle, Change::shapeGlow(2), Change::shapeGlow(1)},
      {Tool::freehand, Change::shapeGlow(nan), Change::shapeGlow(0)},
      {Tool::arrow, Change::shapeGlow(0.5), Change::shapeGlow(0)},
      {Tool::circle, Change::shapeOpacity(0.4), Change::shapeOpacity(0.4)},
      {Tool::circle, Change::shapeOpacity(nan), Change::shapeOpacity(1)},
      {Tool::text, Change::shapeOpacity(0.4), Change::shapeOpacity(1)},
      {Tool::counter, Change::shadow(floating), Change::shadow(floating)},
      {Tool::arrow, Change::arrowGlowColor(blue), Change::arrowGlowColor(blue)},
      {Tool::arrow, Change::arrowGlowAmount(0.3), Change::arrowGlowAmount(0.3)},
      {Tool::arrow, Change::arrowGlowAmount(nan), Change::arrowGlowAmount(1)},
      {Tool::arrow, Change::arrowStroke(false), Change::arrowStroke(false)},
      {Tool::arrow, Change::arrowLength(2 * std::hypot(100.0, 50.0)),
       Change::arrowLength(2 * std::hypot(100.0, 50.0))},
      {Tool::arrow, Change::arrowRotation(200), Change::arrowRotation(90)},
      {Tool::arrow, Change::arrowRotation(-44), Change::arrowRotation(-45)},
      {Tool::arrow, Change::arrowPreset(ArrowPreset::cartoon),
       Change::arrowPreset(ArrowPreset::cartoon)},
      {Tool::arrow, Change::arrowPath(ArrowPathStyle::angled),
       Change::arrowPath(ArrowPathStyle::angled)},
      {Tool::arrow, Change::arrowCurvature(1), Change::arrowCurvature(0.6)},
      {Tool::arrow, Change::arrowCurvature(nan), Change::arrowCurvature(0.22)},
      {Tool::arrow, Change::arrowStraighten(-1), Change::arrowStraighten(0)},
      {Tool::arrow, Change::arrowShadow(true), Change::arrowShadow(true)},
      {Tool::arrow, Change::arrowGlow(true), Change::arrowGlow(true)},
      {Tool::arrow, Change::color(blue), Change::color(blue)},
      {Tool::text, Change::color(blue), Change::color(blue)},
      {Tool::freehand, Change::color(blue), Change::color(blue)},
      {Tool::rectangle, Change::color(blue), Change::color(blue)},
      {Tool::circle, Change::color(blue), Change::color(blue)},
      {Tool::spotlight, Change::color(blue), Change::color(blue)},
      {Tool::counter, Change::color(blue), Change::color(blue)},
      {Tool::highlight, Change::color(blue), Change::color(blue)},
      {Tool::redact, Change::color(blue), Change::color(Ink::black)},
      {Tool::text, Change::font(QStringLiteral("Kalam-Bold")),
       Change::font(QStringLiteral("Kalam-Bold"))},
      {Tool::counter, Change::size(40), Change::size(40)},
      {Tool::text, Change::size(30), Change::size(30)},
      {Tool::text, Change::size(nan), Change::size(16)},
      {Tool::text, Change::textScale(8), Change::textScale(8)},
      {Tool::text, Change::textScale(infinity), Change::textScale(6)},
      {Tool::counter, Change::counterScale(25), Change::counterScale(25)},
      {Tool::counter, Change::counterScale(nan), Change::counterScale(18)},
      {Tool::freehand, Change::width(100), Change::width(64)},
      {Tool::freehand, Change::width(nan), Change::width(8)},
      {Tool::arrow, Change::width(100), Change::width(72)},
      {Tool::arrow, Change::width(nan), Change::width(30)},
      {Tool::rectangle, Change::width(100), Change::width(100)},
      {Tool::rectangle, Change::width(nan), Change::width(24)},
      {Tool::arrow, Change::head(ArrowHeadStyle::doubleEnded),
       Change::head(ArrowHeadStyle::doubleEnded)},
      {Tool::arrow, Change::flipCurve(true), Change::flipCurve(true)},
      {Tool::arrow, Change::fadeTail(true), Change::fadeTail(true)},
      {Tool::rectangle, Change::filled(true), Change::filled(true)},
      {Tool::counter, Change::foreground(blue), Change::foreground(blue)},
      {Tool::counter, Change::counterBorder(blue), Change::counterBorder(blue)},
      {Tool::counter, Change::counterBorderWidth(30), Change::counterBorderWidth(30)},
      {Tool::counter, Change::counterBorderWidth(nan), Change::counterBorderWidth(18)},
      {Tool::counter, Change::counterTreatment(CounterTreatment::pin),
       Change::counterTreatment(CounterTreatment::pin)},
      {Tool::counter, Change::counterShadow(3), Change::counterShadow(2)},
      {Tool::counter, Change::counterShadow(nan), Change::counterShadow(0)},
      {Tool::counter, Change::counterRotation(44), Change::counterRotation(45)},
      {Tool::counter, Change::counterRotation(nan), Change::counterRotation(0)},
      {Tool::rectangle, Change::shapeFillColor(blue), Change::shapeFillColor(blue)},
      {Tool::rectangle, Change::shapeSize(200), Change::shapeSize(200)},
      {Tool::rectangle, Change::shapeSize(0), Change::shapeSize(1)},
      {Tool::rectangle, Change::shapeSize(nan), Change::shapeSize(60)},
      {Tool::rectangle, Change::rectangleRounding(2), Change::rectangleRounding(1)},
      {Tool::redact, Change::rectangleRounding(nan), Change::rectangleRounding(0)},
      {Tool::circle, Change::rectangleRounding(0.5), Change::rectangleRounding(0)},
      {Tool::rectangle, Change::shapeShadow(2), Change::shapeShadow(1)},
      {Tool::text, Change::shapeShadow(0.5), Change::shapeShadow(0)},
      {Tool::text, Change::bold(true), Change::bold(true)},
      {Tool::text, Change::italic(true), Change::italic(true)},
      {Tool::text, Change::underline(true), Change::underline(true)},
      {Tool::text, Change::banner(TextBannerStyle::pill), Change::banner(TextBannerStyle::pill)},
      {Tool::text, Change::textAlignment(TextAlignment::center),
       Change::textAlignment(TextAlignment::center)},
      {Tool::text, Change::bannerGradient(TextBannerGradient::blueViolet),
       Change::bannerGradient(TextBannerGradient::blueViolet)},
      {Tool::redact, Change::redactionTreatment(RedactionTreatment::pattern),
       Change::redactionTreatment(RedactionTreatment::pattern)},
      {Tool::redact, Change::redactionColor(RedactionColor::red),
       Change::redactionColor(RedactionColor::red)},
      {Tool::redact, Change::redactionPadding(40), Change::redactionPadding(32)},
      {Tool::redact, Change::redactionPadding(nan), Change::redactionPadding(0)},
      {Tool::spotlight, Change::spotlightIntensity(0), Change::spotlightIntensity(0.15)},
      {Tool::spotlight, Change::spotlightIntensity(nan), Change::spotlightIntensity(0.7)},
      {Tool::spotlight, Change::spotlightFillIntensity(nan), Change::spotlightFillIntensity(0.5)},
      {Tool::spotlight, Change::spotlightGlowIntensity(2), Change::spotlightGlowIntensity(1)},
      {Tool::spotlight, Change::spotlightZoom(5), Change::spotlightZoom(3)},
      {Tool::spotlight, Change::spotlightZoom(nan), Change::spotlightZoom(1)},
      {Tool::rectangle, Change::spotlightZoom(2), Change::spotlightZoom(1)},
      {Tool::text, Change::textRotation(44), Change::textRotation(45)},
      {Tool::text, Change::textRotation(-infinity), Change::textRotation(0)},
      {Tool::arrow, Change::arrowBorder(blue), Change::arrowBorder(blue)},
      {Tool::arrow, Change::arrowBorderWidth(infinity), Change::arrowBorderWidth(5)},
      {Tool::arrow, Change::arrowBorderWidth(60), Change::arrowBorderWidth(48)},
  };
}

TEST(ToolStyleChangeTest, ApplyThenReadBackGivesTheClampedValueOfEveryCase) {
  std::set<int> covered;
  for (const ApplyRow& row : applyRows()) {
    SCOPED_TRACE(std::string(title(row.tool)) + ", case " +
                 std::to_string(rawValue(row.change.kind())));
    ASSERT_EQ(row.change.kind(), row.expected.kind());
    covered.insert(rawValue(row.change.kind()));
    Annotation annotation = make(row.tool);
    annotation.apply(row.change);
    EXPECT_EQ(row.change.currentValue(annotation), row.expected);
  }
  EXPECT_EQ(covered.size(), std::size_t(EnumerationRange<Kind>::count));
}

TEST(ToolStyleChangeTest, ReadBackOfAbsentFields) {
  const Annotation text = make(Tool::text);
  const Annotation rectangle = make(Tool::rectangle);
  const Annotation counter = make(Tool::counter);
  Annotation redact = make(Tool::redact);
  Annotation spotlight = make(Tool::spotlight);
  spotlight.spotlightFillIntensity.reset();
  spotlight.spotlightGlowIntensity.reset();
  EXPECT_EQ(Change::redactionLabelText({}).currentValue(redact),
            Change::redactionLabelText(QStringLiteral("Redacted")));
  EXPECT_EQ(Change::shapeFillColor({}).currentValue(rectangle),
            Change::shapeFillColor(rectangle.shapeColor));
  EXPECT_EQ(Change::textScale(0).currentValue(text), Change::textScale(6));
  EXPECT_EQ(Change::counterScale(0).currentValue(counter), Change::counterScale(18));
  EXPECT_EQ(Change::spotlightFillIntensity(0).currentValue(spotlight),
            Change::spotlightFillIntensity(1));
  EXPECT_EQ(Change::spotlightGlowIntensity(0).currentValue(spotlight),
            Change::spotlightGlowIntensity(0.5));
  EXPECT_EQ(Change::highlightColor({}).currentValue(text),
            Change::highlightColor(inkFromBytes(255, 214, 10)));
  EXPECT_EQ(Change::bannerIconVisible(false).currentValue(text), Change::bannerIconVisible(true));
  redact.redactionTreatment = RedactionTreatment::labeled;
  EXPECT_EQ(Change::redactionShowsLabel(false).currentValue(redact),
            Change::redactionShowsLabel(true));
  // The shape size reads the longer side of the bounds, else the stored size.
  EXPECT_EQ(Change::shapeSize(0).currentValue(rectangle), Change::shapeSize(100));
  Annotation point = make(Tool::rectangle, {5, 5}, {5, 5});
  point.shapeSize = 42;
  EXPECT_EQ(Change::shapeSize(0).currentValue(point), Change::shapeSize(42));
}

TEST(ToolStyleChangeTest, EqualityComparesCaseAndValue) {
  EXPECT_EQ(Change::width(3), Change::width(3));
  EXPECT_NE(Change::width(3), Change::size(3));
  EXPECT_NE(Change::width(nan), Change::width(nan));
  EXPECT_NE(Change::bannerColors(blue, std::nullopt), Change::bannerColors(blue, Ink::white));
  EXPECT_EQ(Change::bannerColors(blue, Ink::white), Change::bannerColors(blue, Ink::white));
  EXPECT_NE(Change::textBackdrop(std::nullopt), Change::textBackdrop(Ink::clear));
  AnnotationShadow shadow = AnnotationShadow::subtleDefault;
  EXPECT_EQ(Change::shadow(shadow), Change::shadow(AnnotationShadow::subtleDefault));
  shadow.blur = 13;
  EXPECT_NE(Change::shadow(shadow), Change::shadow(AnnotationShadow::subtleDefault));
  EXPECT_NE(Change::shadow(std::nullopt), Change::shadow(AnnotationShadow::subtleDefault));
}

TEST(ToolStyleChangeTest, FieldsThatTheChangesStoreOrRemove) {
  Annotation arrow = make(Tool::arrow);
  arrow.arrowStrokeVisible = false;
  arrow.apply(Change::arrowStroke(true));
  EXPECT_FALSE(arrow.arrowStrokeVisible.has_value());

  Annotation text = make(Tool::text);
  text.apply(Change::textBackdropRounding(0.2));
  EXPECT_FALSE(text.textBackdropRounding.has_value());
  text.apply(Change::textBackdropRounding(0.3));
  EXPECT_EQ(text.textBackdropRounding, 0.3);

  Annotation rectangle = make(Tool::rectangle);
  rectangle.shapeBorderStyle = ShapeBorderStyle::dotted;
  rectangle.apply(Change::shapeBorderStyle(ShapeBorderStyle::solid));
  EXPECT_FALSE(rectangle.shapeBorderStyle.has_value());

  // The simple shadow controls remove a custom shadow; the shadow case itself
  // leaves them alone.
  for (Tool tool : {Tool::arrow, Tool::counter, Tool::rectangle}) {
    SCOPED_TRACE(std::string(title(tool)));
    Annotation annotation = make(tool);
    annotation.apply(Change::shadow(AnnotationShadow::subtleDefault));
    annotation.apply(tool == Tool::arrow     ? Change::arrowShadow(true)
                     : tool == Tool::counter ? Change::counterShadow(1)
                                             : Change::shapeShadow(1));
    EXPECT_FALSE(annotation.shadow.has_value());
  }
  Annotation counter = make(Tool::counter);
  counter.counterShadow = 1.5;
  counter.apply(Change::shadow(AnnotationShadow::subtleDefault));
  EXPECT_EQ(counter.counterShadow, 1.5);

  counter.counterSizePercent = 18;
  counter.apply(Change::size(30));
  EXPECT_EQ(counter.counterSize, 30);
  EXPECT_FALSE(counter.counterSizePercent.has_value());
  text.textSizePercent = 6;
  text.apply(Change::size(30));
  EXPECT_EQ(text.fontSize, 30);
  EXPECT_FALSE(text.textSizePercent.has_value());
  text.apply(Change::textScale(9));
  EXPECT_EQ(text.fontSize, 30);
  EXPECT_EQ(text.textSizePercent, 9);
}

TEST(ToolStyleChangeTest, NumbersThatAreNotFiniteNeverEnterAnUnclampedField) {
  // These fields take numbers as given; a NaN or an infinity would make the
  // annotation impossible to encode, so such a change is refused.
  for (double bad : {nan, infinity, -infinity}) {
    Annotation text = make(Tool::text);
    text.textSizePercent = 5;
    text.apply(Change::size(bad));
    text.apply(Change::textScale(bad));
    EXPECT_EQ(text.fontSize, 16);
    EXPECT_EQ(text.textSizePercent, 5);

    Annotation counter = make(Tool::counter);
    counter.apply(Change::size(bad));
    counter.apply(Change::counterScale(bad));
    counter.apply(Change::counterBorderWidth(bad));
    EXPECT_EQ(counter.counterSize, 30);
    EXPECT_FALSE(counter.counterSizePercent.has_value());
    EXPECT_EQ(counter.counterBorderWidth, 18);

    Annotation rectangle = make(Tool::rectangle);
    rectangle.apply(Change::width(bad));
    EXPECT_EQ(rectangle.shapeWidth, 24);

    Annotation arrow = make(Tool::arrow);
    const Annotation before = arrow;
    arrow.apply(Change::arrowLength(bad));
    arrow.apply(Change::arrowRotation(bad));
    EXPECT_EQ(arrow, before);
  }
}

TEST(ToolStyleChangeTest, RedactionCasesAndNormalisation) {
  Annotation redact = make(Tool::redact);
  redact.shapeColor = blue;
  redact.shapeWidth = 9;
  redact.shapeFilled = false;
  redact.shapeShadow = 0.6;
  redact.rectangleRounding = 4;
  redact.redactionPadding = nan;
  // A case that does not act on redactions still normalises them.
  redact.apply(Change::color(Ink::white));
  EXPECT_EQ(redact.shapeColor, Ink::black);
  EXPECT_EQ(redact.shapeFillColor, Ink::black);
  EXPECT_TRUE(redact.shapeFilled);
  EXPECT_EQ(redact.shapeWidth, 1);
  EXPECT_EQ(redact.shapeShadow, 0);
  EXPECT_EQ(redact.rectangleRounding, 1);
  EXPECT_EQ(redact.redactionPadding, 0);

  redact.apply(Change::redactionCustomColor(blue));
  EXPECT_EQ(redact.shapeColor, blue);
  redact.apply(Change::redactionColor(RedactionColor::red));
  EXPECT_EQ(redact.shapeColor, ink(RedactionColor::red));
  EXPECT_EQ(redact.shapeFillColor, ink(RedactionColor::red));
  EXPECT_FALSE(redact.redactionCustomColor.has_value());
  redact.apply(Change::redactionCustomColor(blue));
  redact.apply(Change::redactionCustomColor(std::nullopt));
  EXPECT_EQ(redact.shapeColor, ink(RedactionColor::red));

  // Cases of other tools leave a redaction alone.
  const Annotation settled = redact;
  redact.apply(Change::width(40));
  redact.apply(Change::shapeKind(Tool::circle));
  redact.apply(Change::filled(false));
  EXPECT_EQ(redact, settled);

  // On other tools the redaction cases only set their fields.
  Annotation rectangle = make(Tool::rectangle);
  rectangle.apply(Change::redactionColor(RedactionColor::yellow));
  EXPECT_EQ(rectangle.redactionColor, RedactionColor::yellow);
  EXPECT_EQ(rectangle.shapeColor, make(Tool::rectangle).shapeColor);

  // Leaving the labelled treatment keeps the label shown.
  Annotation labeled = make(Tool::redact);
  labeled.redactionTreatment = RedactionTreatment::labeled;
  labeled.apply(Change::redactionTreatment(RedactionTreatment::solid));
  EXPECT_EQ(labeled.redactionShowsLabel, true);

  Annotation label = make(Tool::redact);
  label.apply(Change::redactionLabelText(QString(200, QLatin1Char('x'))));
  EXPECT_EQ(label.redactionLabelText->size(), 128);
}

TEST(ToolStyleChangeTest, ArrowLengthScalesAboutTheMidpoint) {
  Annotation arrow = make(Tool::arrow, {0, 0}, {50, 0});
  arrow.apply(Change::arrowLength(100));
  EXPECT_EQ(arrow.start, (Point{-25, 0}));
  EXPECT_EQ(arrow.end, (Point{75, 0}));
  EXPECT_EQ(arrow.arrowOriginalLength, 50);
  arrow.apply(Change::arrowLength(30));
  EXPECT_EQ(arrow.arrowOriginalLength, 50);
  EXPECT_NEAR(arrow.length(), 30, 1e-9);
  arrow.apply(Change::arrowLength(0.5));
  EXPECT_NEAR(arrow.length(), 1, 1e-9);

  // Only arrows with a length are resized.
  Annotation dot = make(Tool::arrow, {3, 3}, {3, 3});
  dot.apply(Change::arrowLength(80));
  EXPECT_EQ(dot.end, (Point{3, 3}));
  EXPECT_FALSE(dot.arrowOriginalLength.has_value());
  Annotation rectangle = make(Tool::rectangle);
  rectangle.apply(Change::arrowLength(10));
  EXPECT_EQ(rectangle.end, (Point{100, 50}));
}

TEST(ToolStyleChangeTest, ArrowRotationTurnsAboutTheMidpointInStepsOfNine) {
  Annotation arrow = make(Tool::arrow, {0, 0}, {100, 0});
  arrow.apply(Change::arrowRotation(44));
  EXPECT_EQ(arrow.arrowRotation, 45);
  const double h = 50 * std::sqrt(0.5);
  // y grows downwards: a positive rotation turns the head upwards.
  EXPECT_NEAR(arrow.start.x, 50 - h, 1e-9);
  EXPECT_NEAR(arrow.start.y, h, 1e-9);
  EXPECT_NEAR(arrow.end.x, 50 + h, 1e-9);
  EXPECT_NEAR(arrow.end.y, -h, 1e-9);
  EXPECT_NEAR(arrow.length(), 100, 1e-9);

  arrow.apply(Change::arrowRotation(0));
  EXPECT_FALSE(arrow.arrowRotation.has_value());
  EXPECT_NEAR(arrow.start.x, 0, 1e-9);
  EXPECT_NEAR(arrow.start.y, 0, 1e-9);
  EXPECT_NEAR(arrow.end.x, 100, 1e-9);
  EXPECT_NEAR(arrow.end.y, 0, 1e-9);

  // 4 snaps to 0, the current rotation: nothing moves.
  const Annotation before = arrow;
  arrow.apply(Change::arrowRotation(4));
  EXPECT_EQ(arrow, before);
  arrow.apply(Change::arrowRotation(200));
  EXPECT_EQ(arrow.arrowRotation, 90);
  // Halves round away from zero: 4.5 steps of 9 make 45.
  Annotation other = make(Tool::arrow, {0, 0}, {100, 0});
  other.apply(Change::arrowRotation(40.5));
  EXPECT_EQ(other.arrowRotation, 45);
}

TEST(ToolStyleChangeTest, ShapeSizeKeepsCentreProportionAndDirection) {
  Annotation rectangle = make(Tool::rectangle, {100, 100}, {0, 50});
  rectangle.apply(Change::shapeSize(200));
  EXPECT_EQ(rectangle.start, (Point{150, 125}));
  EXPECT_EQ(rectangle.end, (Point{-50, 25}));
  EXPECT_EQ(rectangle.originalShapeSize, 100);
  EXPECT_EQ(rectangle.shapeSize, 200);
  rectangle.apply(Change::shapeSize(50));
  EXPECT_EQ(rectangle.originalShapeSize, 100);

  Annotation tiny = make(Tool::rectangle, {10, 10}, {20, 15});
  tiny.apply(Change::shapeSize(0));
  EXPECT_DOUBLE_EQ(tiny.bounds().width(), 1);
  EXPECT_DOUBLE_EQ(tiny.bounds().height(), 0.5);

  // A box without area becomes a square of the size; the drawn size is then
  // the requested one.
  Annotation point = make(Tool::circle, {10, 10}, {10, 10});
  point.apply(Change::shapeSize(40));
  EXPECT_EQ(point.start, (Point{-10, -10}));
  EXPECT_EQ(point.end, (Point{30, 30}));
  EXPECT_EQ(point.originalShapeSize, 40);

  // Other tools move about their centre but record no drawn size.
  Annotation text = make(Tool::text, {0, 0}, {100, 50});
  text.apply(Change::shapeSize(50));
  EXPECT_EQ(text.start, (Point{25, 12.5}));
  EXPECT_EQ(text.end, (Point{75, 37.5}));
  EXPECT_FALSE(text.originalShapeSize.has_value());
}

TEST(ToolStyleChangeTest, SpotlightZoomGrowsTheSpotlight) {
  Annotation spotlight = make(Tool::spotlight, {0, 0}, {100, 100});
  spotlight.apply(Change::spotlightZoom(3));
  EXPECT_NEAR(spotlight.currentShapeSize(), 125, 1e-9);
  EXPECT_EQ(spotlight.spotlightZoom, 3);
  // Back to 1 shrinks by the same growth.
  spotlight.apply(Change::spotlightZoom(1));
  EXPECT_NEAR(spotlight.currentShapeSize(), 100, 1e-9);

  Annotation mild = make(Tool::spotlight, {0, 0}, {100, 100});
  mild.apply(Change::spotlightZoom(1.5));
  EXPECT_EQ(mild.end, (Point{100, 100}));
  EXPECT_EQ(mild.spotlightZoom, 1.5);
  mild.apply(Change::spotlightZoom(2.5));
  EXPECT_NEAR(mild.currentShapeSize(), 100 * (1 + 0.25 * std::log2(1.5)), 1e-9);
}

TEST(ToolStyleChangeTest, FreehandProcessingIsRefreshed) {
  Annotation stroke = make(Tool::freehand, {0, 0}, {0, 0});
  std::vector<Point> points;
  for (int i = 0; i < 40; ++i) points.push_back(Point{double(i) * 3, std::sin(i * 0.4) * 10});
  stroke.freehandPoints = points;
  stroke.freehandSmoothing = 0.75;
  stroke.apply(Change::freehandMode(FreehandMode::straightLine));
  EXPECT_FALSE(stroke.freehandSmoothingVersion.has_value());
  stroke.apply(Change::freehandMode(FreehandMode::freehand));
  EXPECT_EQ(stroke.freehandSmoothingVersion, FreehandSmoothing::currentVersion);
  EXPECT_TRUE(stroke.freehandProcessedPoints.has_value());
  stroke.apply(Change::freehandSmoothing(0));
  EXPECT_FALSE(stroke.freehandProcessedPoints.has_value());
}

TEST(ToolStyleChangeTest, LockCardTitleIsSettledBeforeBannerColours) {
  for (const Change& change :
       {Change::bannerColors(blue, Ink::white), Change::bannerTitleColor(Ink::black)}) {
    Annotation card = make(Tool::text);
    card.textBanner = TextBannerStyle::lockCard;
    card.text = QStringLiteral("Secret");
    card.bannerTextColor = translucentRed;
    card.apply(change);
    EXPECT_EQ(card.bannerTitle, QStringLiteral("Secret"));
    EXPECT_TRUE(card.text.isEmpty());
    EXPECT_EQ(card.bold, false);
  }
  Annotation card = make(Tool::text);
  card.textBanner = TextBannerStyle::lockCard;
  card.bannerTextColor = translucentRed;
  card.apply(Change::bannerColors(blue, std::nullopt));
  EXPECT_EQ(card.bannerTitleColor, translucentRed);
  EXPECT_EQ(card.bannerTextColor, blue);
}

TEST(ToolStyleChangeTest, FontFixesAbsentFlagsFromTheOldFace) {
  FontRegistry::registerBundledFonts(QStringLiteral(QUILLMARK_SOURCE_DIR "/resources/Fonts"));
  ASSERT_TRUE(FontRegistry::face(QStringLiteral("Kalam-Bold"))->bold());
  Annotation text = make(Tool::text);
  text.fontName = QStringLiteral("Kalam-Bold");
  text.apply(Change::font(QStringLiteral("Impact")));
  EXPECT_EQ(text.bold, true);
  EXPECT_EQ(text.italic, false);
  EXPECT_EQ(text.fontName, QStringLiteral("Impact"));

  // Present flags are kept.
  Annotation plain = make(Tool::text);
  plain.fontName = QStringLiteral("Kalam-Bold");
  plain.bold = false;
  plain.apply(Change::font(QStringLiteral("Impact")));
  EXPECT_EQ(plain.bold, false);

  // A font that does not exist reads as neither bold nor italic.
  Annotation missing = make(Tool::text);
  missing.fontName = QStringLiteral("No Such Font 12345");
  missing.apply(Change::font(QStringLiteral("Impact")));
  EXPECT_EQ(missing.bold, false);
  EXPECT_EQ(missing.italic, false);
  // Read back derives the flag without storing it.
  Annotation derived = make(Tool::text);
  derived.fontName = QStringLiteral("Kalam-Bold");
  EXPECT_EQ(Change::bold(false).currentValue(derived), Change::bold(true));
  EXPECT_FALSE(derived.bold.has_value());
}

TEST(ToolStyleChangeTest, ListsApplyInOrderAndSeeEarlierChanges) {
  Annotation text = make(Tool::text);
  text.apply(std::vector<Change>{Change::size(30), Change::textScale(6)});
  EXPECT_EQ(text.fontSize, 30);
  EXPECT_EQ(text.textSizePercent, 6);
  Annotation reversed = make(Tool::text);
  reversed.apply(std::vector<Change>{Change::textScale(6), Change::size(30)});
  EXPECT_FALSE(reversed.textSizePercent.has_value());

  // The shape kind changes the tool, so a later rounding no longer applies.
  Annotation shape = make(Tool::rectangle);
  shape.apply(std::vector<Change>{Change::shapeKind(Tool::circle), Change::rectangleRounding(0.5)});
  EXPECT_EQ(shape.tool, Tool::circle);
  EXPECT_EQ(shape.rectangleRounding, 0);

  // A length change after a rotation works on the turned arrow.
  Annotation arrow = make(Tool::arrow, {0, 0}, {100, 0});
  arrow.apply(std::vector<Change>{Change::arrowRotation(90), Change::arrowLength(50)});
  EXPECT_NEAR(arrow.start.x, 50, 1e-9);
  EXPECT_NEAR(arrow.start.y, 25, 1e-9);
  EXPECT_NEAR(arrow.end.y, -25, 1e-9);

  Annotation unchanged = make(Tool::text);
  const Annotation before = unchanged;
  unchanged.apply(std::vector<Change>{});
  EXPECT_EQ(unchanged, before);
}

}  // namespace
}  // namespace quillmark
