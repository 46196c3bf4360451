#include "app/model/ShapePaths.h"

#include "platform/geometry/AffineTransform.h"
#include "tests/app/model/PathsTestSupport.h"

#include <cmath>
#include <limits>

namespace quillmark {
namespace {

using test::annotation;
using test::boundsOf;
using test::contains;
using test::expectRectNear;

TEST(ShapePathTest, RectanglesKeepSharpCornersWithoutRounding) {
  Annotation rectangle = annotation(Tool::rectangle, {10, 20}, {110, 60});
  const QPainterPath path = CompositionRenderer::shapePath(rectangle, 5);
  expectRectNear(boundsOf(path), Rect(5, 15, 110, 50));
  EXPECT_TRUE(contains(path, 5.5, 15.5));
  EXPECT_FALSE(contains(path, 4.5, 30));
}

TEST(ShapePathTest, RoundingGivesTheCornerRadiusPlusTheOutset) {
  struct Row {
    double outset;
    double radius;  // 0.2 × the shorter side + outset, for rounding 0.5
  };
  for (const Row& row : {Row{0, 8}, Row{5, 13}, Row{-3, 5}}) {
    Annotation rectangle = annotation(Tool::rectangle, {0, 0}, {100, 40});
    rectangle.rectangleRounding = 0.5;
    const QPainterPath path = CompositionRenderer::shapePath(rectangle, row.outset);
    const double x = -row.outset, y = -row.outset;
    expectRectNear(boundsOf(path), Rect(x, y, 100 + 2 * row.outset, 40 + 2 * row.outset));
    // Just inside the arc along the diagonal, and just outside it.
    const double inside = row.radius * (1 - 0.6 / std::sqrt(2.0));
    const double outside = row.radius * (1 - 1.3 / std::sqrt(2.0));
    EXPECT_TRUE(contains(path, x + inside, y + inside)) << row.outset;
    EXPECT_FALSE(contains(path, x + outside, y + outside)) << row.outset;
    EXPECT_TRUE(contains(path, x + row.radius, y + 0.2)) << row.outset;
  }
}

TEST(ShapePathTest, EllipticalToolsGiveTheInscribedEllipse) {
  for (Tool tool : {Tool::circle, Tool::spotlight}) {
    Annotation shape = annotation(tool, {100, 100}, {140, 120});
    shape.rectangleRounding = 1;  // never a rounded rectangle
    const QPainterPath path = CompositionRenderer::shapePath(shape, 0);
    expectRectNear(boundsOf(path), Rect(100, 100, 40, 40));
    EXPECT_TRUE(contains(path, 120, 120));
    EXPECT_TRUE(contains(path, 120, 100.5));
    EXPECT_FALSE(contains(path, 102, 102));
  }
}

TEST(ShapePathTest, RedactionsFollowTheirPaddedRectangle) {
  Annotation redaction = annotation(Tool::redact, {50, 50}, {150, 90});
  redaction.redactionPadding = 10;
  QPainterPath path = CompositionRenderer::shapePath(redaction, 0);
  expectRectNear(boundsOf(path), Rect(40, 40, 120, 60));
  EXPECT_TRUE(contains(path, 40.5, 40.5));

  // Rounding 0.5 on a 100 × 40 box: radius 8, grown by the padding to 18.
  redaction.rectangleRounding = 0.5;
  path = CompositionRenderer::shapePath(redaction, 0);
  const double inside = 18 * (1 - 0.6 / std::sqrt(2.0));
  const double outside = 18 * (1 - 1.2 / std::sqrt(2.0));
  EXPECT_TRUE(contains(path, 40 + inside, 40 + inside));
  EXPECT_FALSE(contains(path, 40 + outside, 40 + outside));

  // Paddings beyond 32 or not finite are held.
  redaction.rectangleRounding = 0;
  redaction.redactionPadding = 40;
  expectRectNear(boundsOf(CompositionRenderer::shapePath(redaction, 0)), Rect(18, 18, 164, 104));
  redaction.redactionPadding = std::numeric_limits<double>::quiet_NaN();
  expectRectNear(boundsOf(CompositionRenderer::shapePath(redaction, 0)), Rect(50, 50, 100, 40));
}

TEST(ShapePathTest, EmptyOrUnusableGeometryGivesAnEmptyPath) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_TRUE(
      CompositionRenderer::shapePath(annotation(Tool::rectangle, {5, 5}, {5, 5}), 0).isEmpty());
  EXPECT_TRUE(
      CompositionRenderer::shapePath(annotation(Tool::rectangle, {0, 0}, {10, 10}), -6).isEmpty());
  EXPECT_TRUE(
      CompositionRenderer::shapePath(annotation(Tool::circle, {nan, 0}, {10, 10}), 0).isEmpty());
  EXPECT_TRUE(
      CompositionRenderer::shapePath(annotation(Tool::rectangle, {0, 0}, {10, 10}), nan).isEmpty());
  // A zero-size circle still outsets into an ellipse, never a rounded rectangle.
  const QPainterPath grown =
      CompositionRenderer::shapePath(annotation(Tool::circle, {5, 5}, {5, 5}), 3);
  expectRectNear(boundsOf(grown), Rect(2, 2, 6, 6));
  EXPECT_FALSE(contains(grown, 2.3, 2.3));
}

TEST(CounterPathTest, EveryTreatmentFillsItsSquareAboutTheStart) {
  struct Row {
    CounterTreatment treatment;
    Rect bounds;    // for size 40 at (100, 100), outset 2
    Point outside;  // inside the square, outside the badge
  };
  const Row rows[] = {
      {CounterTreatment::filledCircle, Rect(78, 78, 44, 44), {80, 80}},
      {CounterTreatment::outlineCircle, Rect(78, 78, 44, 44), {80, 80}},
      {CounterTreatment::filledSquare, Rect(78, 78, 44, 44), {78.3, 78.3}},
      {CounterTreatment::outlineSquare, Rect(78, 78, 44, 44), {78.3, 78.3}},
      // The pin's point hangs 0.3 × (size + outset) below its round head.
      {CounterTreatment::pin, Rect(78, 78, 44, 44 + 12 + 0.6), {78.5, 121}},
  };
  for (const Row& row : rows) {
    Annotation counter = annotation(Tool::counter, {100, 100}, {100, 100});
    counter.counterSize = 40;
    counter.counterTreatment = row.treatment;
    const QPainterPath path = CompositionRenderer::counterPath(counter, 2);
    expectRectNear(boundsOf(path), row.bounds, 1e-3);
    EXPECT_TRUE(contains(path, 100, 100)) << title(row.treatment);
    EXPECT_FALSE(contains(path, row.outside.x, row.outside.y)) << title(row.treatment);
  }
}

TEST(CounterPathTest, SizeIsAtLeastOne) {
  for (double size : {0.0, -5.0, std::numeric_limits<double>::quiet_NaN()}) {
    Annotation counter = annotation(Tool::counter, {10, 10}, {10, 10});
    counter.counterSize = size;
    expectRectNear(boundsOf(CompositionRenderer::counterPath(counter, 0)), Rect(9.5, 9.5, 1, 1));
  }
}

TEST(CounterPathTest, RotationTurnsAboutTheStart) {
  Annotation counter = annotation(Tool::counter, {100, 100}, {100, 100});
  counter.counterSize = 40;
  counter.counterTreatment = CounterTreatment::pin;
  counter.counterRotation = 90;
  const Point start{100, 100};
  EXPECT_EQ(start.applying(CompositionRenderer::counterTransform(counter)), start);
  // Turned a quarter towards the y axis, the point that hung below now lies left.
  const QPainterPath rotated = CompositionRenderer::rotatedShapePath(counter, 0);
  expectRectNear(boundsOf(rotated), Rect(100 - 20 - 12, 80, 52, 40), 1e-3);
  EXPECT_TRUE(contains(rotated, 100 - 20 - 10, 100));
  EXPECT_FALSE(contains(rotated, 100, 100 + 20 + 10));
}

TEST(OutsetBoundsTest, GrowsByHalfTheStrokeWidth) {
  Annotation stroke = annotation(Tool::rectangle, {10, 10}, {50, 30});
  stroke.shapeWidth = 8;
  expectRectNear(CompositionRenderer::outsetBounds(stroke), Rect(6, 6, 48, 28));
  stroke.strokeScale = 2;
  expectRectNear(CompositionRenderer::outsetBounds(stroke), Rect(2, 2, 56, 36));
}

}  // namespace
}  // namespace quillmark
