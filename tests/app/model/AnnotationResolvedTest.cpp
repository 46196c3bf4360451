#include "app/model/Annotation.h"

#include "app/model/FreehandSmoothing.h"
#include "platform/text/FontRegistry.h"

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

// One reading of one field: the field as stored (absent, not finite or out of
// range) and the value read.
struct ResolvedRow {
  const char* name;
  std::function<void(Annotation&)> store;
  std::function<double(const Annotation&)> read;
  double expected;
};

void expectRows(Tool tool, const std::vector<ResolvedRow>& rows) {
  for (const ResolvedRow& row : rows) {
    SCOPED_TRACE(std::string(title(tool)) + ": " + row.name);
    Annotation annotation(tool, Point{0, 0}, Point{100, 50});
    row.store(annotation);
    EXPECT_DOUBLE_EQ(row.read(annotation), row.expected);
  }
}

template <typename T>
std::function<void(Annotation&)> store(T Annotation::*field, T value) {
  return [field, value](Annotation& a) { a.*field = value; };
}

template <typename R>
std::function<double(const Annotation&)> read(R (Annotation::*getter)() const) {
  return [getter](const Annotation& a) { return double((a.*getter)()); };
}

const std::optional<double> absent;

TEST(AnnotationResolvedTest, FreehandValues) {
  using A = Annotation;
  expectRows(
      Tool::freehand,
      {
          {"opacity absent", store(&A::freehandOpacity, absent), read(&A::resolvedFreehandOpacity),
           1},
          {"opacity NaN", store(&A::freehandOpacity, {nan}), read(&A::resolvedFreehandOpacity), 1},
          {"opacity -1", store(&A::freehandOpacity, {-1.0}), read(&A::resolvedFreehandOpacity), 0},
          {"smoothing absent", store(&A::freehandSmoothing, absent),
           read(&A::resolvedFreehandSmoothing), 0},
          {"smoothing infinity", store(&A::freehandSmoothing, {infinity}),
           read(&A::resolvedFreehandSmoothing), 0},
          {"smoothing 3", store(&A::freehandSmoothing, {3.0}), read(&A::resolvedFreehandSmoothing),
           1},
          {"glow absent", store(&A::shapeGlow, absent), read(&A::resolvedShapeGlow), 0},
          {"glow 4", store(&A::shapeGlow, {4.0}), read(&A::resolvedShapeGlow), 1},
          {"glow radius 0.5", store(&A::shapeGlow, {0.5}), read(&A::shapeGlowRadius), 1.5},
          {"glow radius 4", store(&A::shapeGlow, {4.0}), read(&A::shapeGlowRadius), 3},
          {"glow radius -1", store(&A::shapeGlow, {-1.0}), read(&A::shapeGlowRadius), 0},
          {"line width NaN", store(&A::shapeWidth, nan), read(&A::clampedScaledShapeWidth), 8},
          {"line width 100 at scale 2",
           [](A& a) {
             a.shapeWidth = 100;
             a.strokeScale = 2;
           },
           read(&A::clampedScaledShapeWidth), 128},
          {"line width 0.2", store(&A::shapeWidth, 0.2), read(&A::clampedScaledShapeWidth), 1},
          {"opacity of a freehand stroke is not a shape's", store(&A::shapeOpacity, {0.3}),
           read(&A::resolvedShapeOpacity), 1},
      });
  Annotation stroke(Tool::freehand, Point{0, 0}, Point{1, 1});
  EXPECT_EQ(stroke.resolvedFreehandStyle(), FreehandInkStyle::pen);
  EXPECT_EQ(stroke.resolvedFreehandMode(), FreehandMode::freehand);
  EXPECT_EQ(stroke.resolvedFreehandGlowColor(), stroke.color);
  EXPECT_EQ(stroke.resolvedFreehandInnerColor(), Ink::white);
  stroke.freehandGlowColor = Ink{0, 1, 0, 1};
  EXPECT_EQ(stroke.resolvedFreehandGlowColor(), (Ink{0, 1, 0, 1}));
}

TEST(AnnotationResolvedTest, HighlightValues) {
  using A = Annotation;
  expectRows(Tool::highlight, {
                                  {"intensity absent", store(&A::highlightIntensity, absent),
                                   read(&A::resolvedHighlightIntensity), 0.35},
                                  {"intensity NaN", store(&A::highlightIntensity, {nan}),
                                   read(&A::resolvedHighlightIntensity), 0.35},
                                  {"intensity 0.01", store(&A::highlightIntensity, {0.01}),
                                   read(&A::resolvedHighlightIntensity), 0.05},
                                  {"rounding 0.5", store(&A::rectangleRounding, 0.5),
                                   read(&A::resolvedRectangleRounding), 0.5},
                                  {"rounding NaN", store(&A::rectangleRounding, nan),
                                   read(&A::resolvedRectangleRounding), 0},
                                  {"snap absent", store(&A::highlightSnap, std::optional<bool>()),
                                   read(&A::resolvedHighlightSnap), 1},
                                  {"snap off", store(&A::highlightSnap, std::optional<bool>(false)),
                                   read(&A::resolvedHighlightSnap), 0},
                              });
  const Annotation highlight(Tool::highlight, Point{0, 0}, Point{1, 1});
  EXPECT_EQ(highlight.resolvedHighlightColor(), inkFromBytes(255, 214, 10));
  EXPECT_EQ(highlight.resolvedHighlightStyle(), HighlightStyle::clean);
}

TEST(AnnotationResolvedTest, ArrowValues) {
  using A = Annotation;
  expectRows(
      Tool::arrow,
      {
          {"curvature infinity", store(&A::arrowCurvature, infinity),
           read(&A::resolvedArrowCurvature), 0.22},
          {"curvature 0.9", store(&A::arrowCurvature, 0.9), read(&A::resolvedArrowCurvature), 0.6},
          {"straighten NaN", store(&A::arrowStraighten, nan), read(&A::resolvedArrowStraighten), 0},
          {"straighten 2", store(&A::arrowStraighten, 2.0), read(&A::resolvedArrowStraighten), 1},
          {"bend flipped",
           [](A& a) {
             a.arrowCurvature = 0.4;
             a.arrowStraighten = 0.5;
             a.flipCurve = true;
           },
           read(&A::arrowBend), -0.2},
          {"glow amount absent", store(&A::arrowGlowAmount, absent),
           read(&A::resolvedArrowGlowAmount), 1},
          {"glow amount NaN", store(&A::arrowGlowAmount, {nan}), read(&A::resolvedArrowGlowAmount),
           1},
          {"glow amount -2", store(&A::arrowGlowAmount, {-2.0}), read(&A::resolvedArrowGlowAmount),
           0},
          {"stroke visible absent", store(&A::arrowStrokeVisible, std::optional<bool>()),
           read(&A::resolvedArrowStrokeVisible), 1},
          {"rotation absent", store(&A::arrowRotation, absent), read(&A::resolvedArrowRotation), 0},
          {"rotation NaN", store(&A::arrowRotation, {nan}), read(&A::resolvedArrowRotation), 0},
          {"rotation -200", store(&A::arrowRotation, {-200.0}), read(&A::resolvedArrowRotation),
           -90},
          {"width 1 at scale 2",
           [](A& a) {
             a.arrowWidth = 1;
             a.strokeScale = 2;
           },
           read(&A::scaledArrowWidth), 6},
          {"width 1 at scale -1",
           [](A& a) {
             a.arrowWidth = 1;
             a.strokeScale = -1;
           },
           read(&A::scaledArrowWidth), 3},
          {"width NaN", store(&A::arrowWidth, nan), read(&A::scaledArrowWidth), 30},
          {"stroke scale infinity", store(&A::strokeScale, {infinity}),
           read(&A::resolvedStrokeScale), 1},
          {"stroke scale 500", store(&A::strokeScale, {500.0}), read(&A::resolvedStrokeScale), 500},
          {"stroke scale 0", store(&A::strokeScale, {0.0}), read(&A::resolvedStrokeScale), 1},
          {"border of alpha 0",
           [](A& a) {
             a.arrowBorder = Ink{1, 1, 1, 0};
             a.arrowBorderWidth = 20;
           },
           read(&A::resolvedArrowBorderWidth), 0},
          {"border width 100",
           [](A& a) {
             a.arrowBorder = Ink{1, 1, 1, 0.5};
             a.arrowBorderWidth = 100;
           },
           read(&A::resolvedArrowBorderWidth), 48},
          {"border width NaN", store(&A::arrowBorderWidth, nan), read(&A::resolvedArrowBorderWidth),
           5},
          {"border width not scaled",
           [](A& a) {
             a.arrowBorderWidth = 10;
             a.strokeScale = 3;
           },
           read(&A::resolvedArrowBorderWidth), 10},
          {"length", [](A&) {}, read(&A::length), std::hypot(100.0, 50.0)},
      });
}

TEST(AnnotationResolvedTest, TextAndCounterValues) {
  using A = Annotation;
  expectRows(
      Tool::text,
      {
          {"rotation -3.5", store(&A::textRotation, -3.5), read(&A::resolvedTextRotation), -7},
          {"rotation NaN", store(&A::textRotation, nan), read(&A::resolvedTextRotation), 0},
          {"rotation 200", store(&A::textRotation, 200.0), read(&A::resolvedTextRotation), 180},
          {"backdrop rounding absent", store(&A::textBackdropRounding, absent),
           read(&A::resolvedTextBackdropRounding), 0.2},
          {"backdrop rounding NaN", store(&A::textBackdropRounding, {nan}),
           read(&A::resolvedTextBackdropRounding), 0},
          {"backdrop rounding 1.5", store(&A::textBackdropRounding, {1.5}),
           read(&A::resolvedTextBackdropRounding), 1},
          {"rounding on a text", store(&A::rectangleRounding, 0.5),
           read(&A::resolvedRectangleRounding), 0},
      });
  expectRows(Tool::counter,
             {
                 {"rotation 100", store(&A::counterRotation, 100.0),
                  read(&A::resolvedCounterRotation), 90},
                 {"rotation infinity", store(&A::counterRotation, infinity),
                  read(&A::resolvedCounterRotation), 0},
                 {"shadow 5", store(&A::counterShadow, 5.0), read(&A::resolvedCounterShadow), 2},
                 {"shadow NaN", store(&A::counterShadow, nan), read(&A::resolvedCounterShadow), 0},
                 {"shape opacity on a counter", store(&A::shapeOpacity, {0.3}),
                  read(&A::resolvedShapeOpacity), 1},
                 {"shape shadow on a counter", store(&A::shapeShadow, 0.5),
                  read(&A::resolvedShapeShadow), 0},
                 {"glow on a counter", store(&A::shapeGlow, {0.5}), read(&A::resolvedShapeGlow), 0},
             });
}

TEST(AnnotationResolvedTest, ShapeValues) {
  using A = Annotation;
  for (Tool tool : {Tool::rectangle, Tool::circle}) {
    const double rounding = tool == Tool::rectangle ? 0.5 : 0;
    expectRows(
        tool,
        {
            {"opacity absent", store(&A::shapeOpacity, absent), read(&A::resolvedShapeOpacity), 1},
            {"opacity NaN", store(&A::shapeOpacity, {nan}), read(&A::resolvedShapeOpacity), 1},
            {"opacity 0.3", store(&A::shapeOpacity, {0.3}), read(&A::resolvedShapeOpacity), 0.3},
            {"shadow 2", store(&A::shapeShadow, 2.0), read(&A::resolvedShapeShadow), 1},
            {"shadow NaN", store(&A::shapeShadow, nan), read(&A::resolvedShapeShadow), 0},
            {"glow NaN", store(&A::shapeGlow, {nan}), read(&A::resolvedShapeGlow), 0},
            {"glow 0.4", store(&A::shapeGlow, {0.4}), read(&A::resolvedShapeGlow), 0.4},
            {"rounding 0.5", store(&A::rectangleRounding, 0.5), read(&A::resolvedRectangleRounding),
             rounding},
            {"rounding 3", store(&A::rectangleRounding, 3.0), read(&A::resolvedRectangleRounding),
             tool == Tool::rectangle ? 1.0 : 0.0},
        });
  }
  Annotation shape(Tool::rectangle, Point{0, 0}, Point{1, 1});
  EXPECT_EQ(shape.resolvedShapeFillColor(), shape.shapeColor);
  EXPECT_EQ(shape.resolvedShapeBorderStyle(), ShapeBorderStyle::solid);
  shape.shapeFillColor = Ink::black;
  EXPECT_EQ(shape.resolvedShapeFillColor(), Ink::black);
}

TEST(AnnotationResolvedTest, RedactionAndSpotlightValues) {
  using A = Annotation;
  expectRows(
      Tool::redact,
      {
          {"padding 40", store(&A::redactionPadding, 40.0), read(&A::resolvedRedactionPadding), 32},
          {"padding NaN", store(&A::redactionPadding, nan), read(&A::resolvedRedactionPadding), 0},
          {"pattern absent", store(&A::redactionPatternSize, absent),
           read(&A::resolvedRedactionPatternSize), 0.5},
          {"pattern NaN", store(&A::redactionPatternSize, {nan}),
           read(&A::resolvedRedactionPatternSize), 0.5},
          {"pattern -1", store(&A::redactionPatternSize, {-1.0}),
           read(&A::resolvedRedactionPatternSize), 0},
          {"text size absent", store(&A::redactionTextSize, absent),
           read(&A::resolvedRedactionTextSize), 1},
          {"text size infinity", store(&A::redactionTextSize, {infinity}),
           read(&A::resolvedRedactionTextSize), 1},
          {"text size 0.01", store(&A::redactionTextSize, {0.01}),
           read(&A::resolvedRedactionTextSize), 0.15},
          {"label absent, solid", [](A&) {}, read(&A::resolvedRedactionShowsLabel), 0},
          {"label absent, labelled", store(&A::redactionTreatment, RedactionTreatment::labeled),
           read(&A::resolvedRedactionShowsLabel), 1},
          {"label off, labelled",
           [](A& a) {
             a.redactionTreatment = RedactionTreatment::labeled;
             a.redactionShowsLabel = false;
           },
           read(&A::resolvedRedactionShowsLabel), 0},
          {"rounding 0.5", store(&A::rectangleRounding, 0.5), read(&A::resolvedRectangleRounding),
           0.5},
      });
  expectRows(Tool::spotlight,
             {
                 {"intensity NaN", store(&A::spotlightIntensity, nan),
                  read(&A::resolvedSpotlightIntensity), 0.7},
                 {"intensity 0", store(&A::spotlightIntensity, 0.0),
                  read(&A::resolvedSpotlightIntensity), 0.15},
                 {"fill absent", store(&A::spotlightFillIntensity, absent),
                  read(&A::resolvedSpotlightFillIntensity), 1},
                 {"fill NaN", store(&A::spotlightFillIntensity, {nan}),
                  read(&A::resolvedSpotlightFillIntensity), 0.5},
                 {"fill 1.7", store(&A::spotlightFillIntensity, {1.7}),
                  read(&A::resolvedSpotlightFillIntensity), 1},
                 {"fill -0.2", store(&A::spotlightFillIntensity, {-0.2}),
                  read(&A::resolvedSpotlightFillIntensity), 0},
                 {"glow absent", store(&A::spotlightGlowIntensity, absent),
                  read(&A::resolvedSpotlightGlowIntensity), 0.5},
                 {"glow infinity", store(&A::spotlightGlowIntensity, {infinity}),
                  read(&A::resolvedSpotlightGlowIntensity), 0.5},
                 {"zoom 5", store(&A::spotlightZoom, 5.0), read(&A::resolvedSpotlightZoom), 3},
                 {"zoom NaN", store(&A::spotlightZoom, nan), read(&A::resolvedSpotlightZoom), 1},
                 {"rounding on a spotlight", store(&A::rectangleRounding, 0.5),
                  read(&A::resolvedRectangleRounding), 0},
             });
}

TEST(AnnotationResolvedTest, ShapeSizes) {
  Annotation rectangle(Tool::rectangle, Point{10, 10}, Point{40, 110});
  EXPECT_EQ(rectangle.currentShapeSize(), 100);
  EXPECT_EQ(rectangle.referenceShapeSize(), 100);
  rectangle.originalShapeSize = 0.5;
  EXPECT_EQ(rectangle.referenceShapeSize(), 0.5);
  rectangle.originalShapeSize = nan;
  EXPECT_EQ(rectangle.referenceShapeSize(), 100);

  Annotation empty(Tool::rectangle, Point{10, 10}, Point{10, 10});
  empty.shapeSize = 0;
  EXPECT_EQ(empty.currentShapeSize(), 0);
  EXPECT_EQ(empty.referenceShapeSize(), 1);
  empty.shapeSize = nan;
  EXPECT_EQ(empty.referenceShapeSize(), 1);
}

TEST(AnnotationResolvedTest, Bounds) {
  EXPECT_TRUE(Annotation(Tool::circle, Point{100, 100}, Point{70, 140})
                  .bounds()
                  .fieldsEqual(Rect(60, 100, 40, 40)));
  EXPECT_TRUE(Annotation(Tool::spotlight, Point{100, 100}, Point{130, 90})
                  .bounds()
                  .fieldsEqual(Rect(100, 70, 30, 30)));
  EXPECT_TRUE(Annotation(Tool::rectangle, Point{100, 100}, Point{70, 140})
                  .bounds()
                  .fieldsEqual(Rect(70, 100, 30, 40)));
  EXPECT_TRUE(
      Annotation(Tool::arrow, Point{5, 5}, Point{1, 2}).bounds().fieldsEqual(Rect(1, 2, 4, 3)));

  Annotation stroke(Tool::freehand, Point{10, 10}, Point{40, 20});
  EXPECT_EQ(stroke.renderedFreehandPoints(), (std::vector<Point>{{0, 0}, {30, 10}}));
  EXPECT_TRUE(stroke.bounds().fieldsEqual(Rect(10, 10, 30, 10)));
  stroke.freehandMode = FreehandMode::straightLine;
  EXPECT_EQ(stroke.renderedFreehandPoints(), (std::vector<Point>{{0, 0}, {30, 0}}));

  // A valid, fully blended ellipse gives the bounds, moved by start.
  Annotation loop(Tool::freehand, Point{100, 200}, Point{0, 0});
  loop.freehandPoints = std::vector<Point>{{0, 0}, {1, 1}};
  loop.freehandEllipse = FreehandEllipse{{5, 5}, {10, 4}, 0, std::nullopt, 0, true};
  EXPECT_TRUE(loop.bounds().fieldsEqual(Rect(95, 201, 20, 8)));
  loop.freehandEllipse->blend = 0.5;
  EXPECT_TRUE(loop.bounds().fieldsEqual(Rect(100, 200, 1, 1)));
  // A straight line ignores the ellipse and locks to its dominant axis.
  loop.freehandEllipse->blend = std::nullopt;
  loop.freehandMode = FreehandMode::straightLine;
  EXPECT_TRUE(loop.bounds().fieldsEqual(Rect(100, 200, 1, 0)));
}

TEST(AnnotationResolvedTest, RenderedFreehandPointsAreBounded) {
  Annotation stroke(Tool::freehand, Point{3, 4}, Point{0, 0});
  std::vector<Point> points;
  for (int i = 0; i < 5000; ++i) points.push_back(Point{double(i), 0});
  stroke.freehandPoints = points;
  const std::vector<Point> rendered = stroke.renderedFreehandPoints();
  ASSERT_EQ(rendered.size(), 4096u);
  EXPECT_EQ(rendered.back(), (Point{4095, 0}));

  stroke.freehandPoints =
      std::vector<Point>{{1, 1}, {2'000'000, 0}, {nan, 2}, {infinity, 1}, {2, 3}};
  EXPECT_EQ(stroke.renderedFreehandPoints(), (std::vector<Point>{{1, 1}, {2, 3}}));

  stroke.freehandPoints = std::vector<Point>{{nan, nan}, {-2'000'000, 0}};
  EXPECT_EQ(stroke.renderedFreehandPoints(), (std::vector<Point>{{0, 0}}));
  EXPECT_TRUE(stroke.bounds().fieldsEqual(Rect(3, 4, 0, 0)));

  // Processed points stand in for the raw ones, except on a straight line.
  stroke.freehandPoints = std::vector<Point>{{0, 0}, {3, -3}};
  stroke.freehandProcessedPoints = std::vector<Point>{{0, 0}, {1, 1}, {2, 2}};
  EXPECT_EQ(stroke.renderedFreehandPoints().size(), 3u);
  stroke.freehandMode = FreehandMode::straightLine;
  EXPECT_EQ(stroke.renderedFreehandPoints(), (std::vector<Point>{{0, 0}, {3, 0}}));
}

TEST(AnnotationResolvedTest, HighlightRectanglesInImagePoints) {
  Annotation highlight(Tool::highlight, Point{0, 0}, Point{200, 100});
  ASSERT_EQ(highlight.highlightRectsInImage().size(), 1u);
  EXPECT_TRUE(highlight.highlightRectsInImage()[0].fieldsEqual(Rect(0, 0, 200, 100)));
  highlight.highlightRects = std::vector<Rect>{};
  EXPECT_TRUE(highlight.highlightRectsInImage()[0].fieldsEqual(Rect(0, 0, 200, 100)));

  highlight.highlightRects =
      std::vector<Rect>{Rect(0.5, 0, 1, 1), Rect(0, 0, nan, 1), Rect(2, 2, 1, 1)};
  const std::vector<Rect> inImage = highlight.highlightRectsInImage();
  ASSERT_EQ(inImage.size(), 1u);
  EXPECT_TRUE(inImage[0].fieldsEqual(Rect(100, 0, 100, 100)));

  highlight.highlightRects = std::vector<Rect>(2000, Rect(0, 0, 0.5, 0.5));
  EXPECT_EQ(highlight.highlightRectsInImage().size(), 1024u);
}

TEST(AnnotationResolvedTest, SettingHighlightRectanglesMovesTheBox) {
  Annotation highlight(Tool::highlight, Point{0, 0}, Point{1, 1});
  highlight.setHighlightRects({Rect(10, 10, 20, 10), Rect(40, 30, 10, 10)});
  EXPECT_EQ(highlight.start, (Point{10, 10}));
  EXPECT_EQ(highlight.end, (Point{50, 40}));
  ASSERT_TRUE(highlight.highlightRects);
  ASSERT_EQ(highlight.highlightRects->size(), 2u);
  EXPECT_TRUE((*highlight.highlightRects)[0].fieldsEqual(Rect(0, 0, 0.5, 1.0 / 3)));
  EXPECT_TRUE((*highlight.highlightRects)[1].fieldsEqual(Rect(0.75, 2.0 / 3, 0.25, 1.0 / 3)));

  highlight.setHighlightRects({});
  EXPECT_FALSE(highlight.highlightRects);
  EXPECT_EQ(highlight.start, (Point{10, 10}));
  EXPECT_EQ(highlight.end, (Point{50, 40}));

  highlight.highlightRects = std::vector<Rect>{Rect(0, 0, 1, 1)};
  highlight.setHighlightRects({Rect(5, 5, 0, 10), Rect::null()});
  EXPECT_FALSE(highlight.highlightRects);
}

struct ShadowRow {
  const char* name;
  Tool tool;
  std::function<void(Annotation&)> store;
  ShadowElevation elevation;
  double blur;
  double distance;
  double opacity;
};

TEST(AnnotationResolvedTest, EffectiveShadowFollowsTheSimpleShadowFields) {
  const auto counter = [](double c) { return [c](Annotation& a) { a.counterShadow = c; }; };
  const auto shape = [](double f) { return [f](Annotation& a) { a.shapeShadow = f; }; };
  const auto banner = [](TextBannerStyle s) { return [s](Annotation& a) { a.textBanner = s; }; };
  const auto nothing = [](Annotation&) {};
  using E = ShadowElevation;
  const std::vector<ShadowRow> rows{
      {"arrow without shadow", Tool::arrow, nothing, E::none, 12, 4, 0.14},
      {"arrow with shadow", Tool::arrow, [](Annotation& a) { a.arrowShadow = true; }, E::subtle, 12,
       4, 0.14},
      {"tape", Tool::text, banner(TextBannerStyle::tape), E::sticker, 12, 4, 0.14},
      {"corner fold", Tool::text, banner(TextBannerStyle::cornerFold), E::sticker, 12, 4, 0.14},
      {"shadow banner", Tool::text, banner(TextBannerStyle::shadow), E::floating, 12, 4, 0.14},
      {"holographic", Tool::text, banner(TextBannerStyle::holographic), E::subtle, 12, 4, 0.14},
      {"warning", Tool::text, banner(TextBannerStyle::warning), E::subtle, 12, 4, 0.14},
      {"plain text", Tool::text, nothing, E::none, 12, 4, 0.14},
      {"neon", Tool::text, banner(TextBannerStyle::neon), E::none, 12, 4, 0.14},
      {"counter 1", Tool::counter, counter(1), E::custom, 12, 4, 0.14},
      {"counter 0.5", Tool::counter, counter(0.5), E::custom, 6, 2, 0.07},
      {"counter 3", Tool::counter, counter(3), E::custom, 24, 8, 0.28},
      {"counter -1", Tool::counter, counter(-1), E::none, 12, 4, 0.14},
      {"counter NaN", Tool::counter, counter(nan), E::none, 12, 4, 0.14},
      {"rectangle 0.5", Tool::rectangle, shape(0.5), E::custom, 14, 6, 0.07},
      {"circle 1", Tool::circle, shape(1), E::custom, 28, 12, 0.14},
      {"circle infinity", Tool::circle, shape(infinity), E::none, 12, 4, 0.14},
      {"rectangle 0", Tool::rectangle, shape(0), E::none, 12, 4, 0.14},
      {"spotlight ignores shape shadow", Tool::spotlight, shape(1), E::none, 12, 4, 0.14},
      {"redact ignores counter shadow", Tool::redact, counter(1), E::none, 12, 4, 0.14},
      {"highlight", Tool::highlight, nothing, E::none, 12, 4, 0.14},
      {"freehand", Tool::freehand, shape(1), E::none, 12, 4, 0.14},
  };
  for (const ShadowRow& row : rows) {
    SCOPED_TRACE(row.name);
    Annotation annotation(row.tool, Point{0, 0}, Point{10, 10});
    row.store(annotation);
    const AnnotationShadow shadow = annotation.effectiveShadow();
    EXPECT_EQ(shadow.elevation, row.elevation);
    EXPECT_DOUBLE_EQ(shadow.blur, row.blur);
    EXPECT_DOUBLE_EQ(shadow.distance, row.distance);
    EXPECT_DOUBLE_EQ(shadow.opacity, row.opacity);
    EXPECT_FALSE(shadow.intensity || shadow.extent);
    EXPECT_EQ(shadow.tint, AnnotationShadow::defaultTint);
  }

  // A stored shadow wins whatever the simple fields say.
  Annotation text(Tool::text, Point{0, 0}, Point{10, 10});
  text.textBanner = TextBannerStyle::shadow;
  text.shadow = AnnotationShadow::subtleDefault;
  EXPECT_EQ(text.effectiveShadow(), AnnotationShadow::subtleDefault);
  EXPECT_EQ(text.renderedShadow(), AnnotationShadow::subtleDefault);
}

TEST(AnnotationResolvedTest, RenderedShadowOfAFreehandStrokeIsStronger) {
  const std::vector<std::pair<std::optional<double>, double>> cases{
      {std::nullopt, 3}, {nan, 3}, {-1.0, 0}, {2.0, 6}, {10.0, 15}, {15.0, 15}, {40.0, 15}};
  for (const auto& [stored, rendered] : cases) {
    Annotation stroke(Tool::freehand, Point{0, 0}, Point{10, 10});
    stroke.shadow = AnnotationShadow::subtleDefault;
    stroke.shadow->intensity = stored;
    const AnnotationShadow shadow = stroke.renderedShadow();
    ASSERT_TRUE(shadow.intensity);
    EXPECT_DOUBLE_EQ(*shadow.intensity, rendered);
    EXPECT_EQ(shadow.elevation, ShadowElevation::subtle);
  }
}

TEST(AnnotationResolvedTest, RefreshingFreehandProcessing) {
  Annotation rectangle(Tool::rectangle, Point{0, 0}, Point{10, 10});
  rectangle.freehandProcessedPoints = std::vector<Point>{{1, 1}};
  rectangle.freehandSmoothing = 1;
  rectangle.refreshFreehandProcessing();
  EXPECT_FALSE(rectangle.freehandProcessedPoints || rectangle.freehandEllipse);
  EXPECT_EQ(rectangle.freehandSmoothingVersion, 3);

  Annotation stroke(Tool::freehand, Point{0, 0}, Point{0, 0});
  std::vector<Point> points;
  for (int i = 0; i <= 100; ++i) {
    const double t = 2 * std::numbers::pi * i / 100;
    points.push_back(Point{50 + 40 * std::cos(t), 30 * std::sin(t)});
  }
  stroke.freehandPoints = points;
  for (std::optional<double> smoothing :
       {std::optional<double>(), std::optional<double>(0.0), std::optional<double>(nan)}) {
    stroke.freehandSmoothing = smoothing;
    stroke.freehandProcessedPoints = points;
    stroke.refreshFreehandProcessing();
    EXPECT_FALSE(stroke.freehandProcessedPoints || stroke.freehandEllipse);
    EXPECT_EQ(stroke.freehandSmoothingVersion, 3);
  }

  stroke.freehandSmoothing = 4;
  stroke.refreshFreehandProcessing();
  const FreehandProcessing expected = FreehandSmoothing::process(points, 1);
  EXPECT_EQ(stroke.freehandProcessedPoints, expected.points);
  EXPECT_EQ(stroke.freehandEllipse, expected.ellipse);
  EXPECT_EQ(stroke.freehandSmoothingVersion, 3);
}

TEST(AnnotationResolvedTest, FontTraitsFollowTheFontUnlessSet) {
  FontRegistry::registerBundledFonts(QStringLiteral(QUILLMARK_SOURCE_DIR "/resources/Fonts"));
  Annotation text(Tool::text, Point{0, 0}, Point{10, 10});
  EXPECT_FALSE(text.effectiveBold());
  EXPECT_FALSE(text.effectiveItalic());
  text.fontName = QStringLiteral("Kalam-Bold");
  EXPECT_TRUE(text.effectiveBold());
  text.fontName = QStringLiteral("HelveticaNeue-BoldItalic");
  EXPECT_TRUE(text.effectiveBold());
  EXPECT_TRUE(text.effectiveItalic());
  text.bold = false;
  text.italic = false;
  EXPECT_FALSE(text.effectiveBold());
  EXPECT_FALSE(text.effectiveItalic());
  text.bold = std::nullopt;
  text.italic = std::nullopt;
  text.fontName = QStringLiteral("No Such Font Anywhere");
  EXPECT_FALSE(text.effectiveBold());
  EXPECT_FALSE(text.effectiveItalic());
  text.bold = true;
  EXPECT_TRUE(text.effectiveBold());
}

TEST(AnnotationResolvedTest, ClampedFraction) {
  EXPECT_EQ(Annotation::clampedFraction(std::nullopt, 0.3), 0.3);
  EXPECT_EQ(Annotation::clampedFraction(nan, 0.3), 0.3);
  EXPECT_EQ(Annotation::clampedFraction(-infinity, 0.3), 0.3);
  EXPECT_EQ(Annotation::clampedFraction(1.5, 0.3), 1);
  EXPECT_EQ(Annotation::clampedFraction(-0.5, 0.3), 0);
  EXPECT_EQ(Annotation::clampedFraction(0.25, 0.3), 0.25);
}

}  // namespace
}  // namespace quillmark
