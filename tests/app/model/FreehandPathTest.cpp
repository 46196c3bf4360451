#include "app/model/FreehandPath.h"

#include "tests/app/model/PathsTestSupport.h"

#include <cmath>
#include <numbers>

namespace quillmark {
namespace {

using test::boundsOf;
using test::expectRectNear;

Annotation stroke(std::vector<Point> points, Point start = {10, 10}) {
  Annotation a(Tool::freehand, start, {start.x + 1, start.y + 1});
  a.freehandPoints = std::move(points);
  return a;
}

std::vector<QPainterPath::ElementType> elementTypes(const QPainterPath& path) {
  std::vector<QPainterPath::ElementType> types;
  for (int i = 0; i < path.elementCount(); ++i) {
    const QPainterPath::ElementType type = path.elementAt(i).type;
    if (type != QPainterPath::CurveToDataElement) types.push_back(type);
  }
  return types;
}

QPointF lastPoint(const QPainterPath& path) {
  const QPainterPath::Element element = path.elementAt(path.elementCount() - 1);
  return {element.x, element.y};
}

TEST(FreehandPathTest, WithoutPointsTheStrokeIsTheSpannedSegment) {
  Annotation a(Tool::freehand, {10, 10}, {40, 20});
  const QPainterPath path = CompositionRenderer::freehandPath(a);
  EXPECT_EQ(elementTypes(path),
            (std::vector{QPainterPath::MoveToElement, QPainterPath::LineToElement}));
  expectRectNear(boundsOf(path), Rect(10, 10, 30, 10));
  // A straight-line stroke locks to its dominant axis.
  a.freehandMode = FreehandMode::straightLine;
  expectRectNear(boundsOf(CompositionRenderer::freehandPath(a)), Rect(10, 10, 30, 0));
}

TEST(FreehandPathTest, SmoothingDecidesBetweenCurvesAndSegments) {
  using Type = QPainterPath::ElementType;
  const std::vector<Point> points = {{0, 0}, {10, 20}, {20, 0}, {30, 20}};
  struct Row {
    std::optional<double> smoothing;
    std::vector<Type> types;
  };
  const std::vector<Type> curved = {Type::MoveToElement, Type::CurveToElement, Type::CurveToElement,
                                    Type::LineToElement};
  const std::vector<Type> straight = {Type::MoveToElement, Type::LineToElement, Type::LineToElement,
                                      Type::LineToElement};
  for (const Row& row : {Row{std::nullopt, curved}, Row{0.0, straight}, Row{0.5, curved}}) {
    Annotation a = stroke(points);
    a.freehandSmoothing = row.smoothing;
    const QPainterPath path = CompositionRenderer::freehandPath(a);
    EXPECT_EQ(elementTypes(path), row.types);
    // The stroke ends exactly on its last point.
    EXPECT_EQ(lastPoint(path), QPointF(40, 30));
  }
  // Two points are one straight segment in every mode.
  for (FreehandMode mode : {FreehandMode::freehand, FreehandMode::straightLine}) {
    Annotation a = stroke({{0, 0}, {30, 5}});
    a.freehandMode = mode;
    EXPECT_EQ(elementTypes(CompositionRenderer::freehandPath(a)),
              (std::vector{Type::MoveToElement, Type::LineToElement}));
  }
  // One point is a lone move.
  const QPainterPath dot = CompositionRenderer::freehandPath(stroke({{5, 5}}));
  EXPECT_EQ(elementTypes(dot), std::vector{Type::MoveToElement});
}

TEST(FreehandPathTest, AFullyBlendedEllipseReplacesThePoints) {
  FreehandEllipse ellipse;
  ellipse.center = {50, 40};
  ellipse.radius = {30, 10};
  ellipse.rotation = std::numbers::pi / 2;
  ellipse.startAngle = 0;
  Annotation a = stroke({{0, 0}, {100, 0}, {100, 80}, {0, 80}});
  a.freehandEllipse = ellipse;
  QPainterPath path = CompositionRenderer::freehandPath(a);
  // Turned a quarter: 10 wide and 30 high about start + centre (60, 50).
  expectRectNear(boundsOf(path), Rect(50, 20, 20, 60), 1e-3);
  // It starts at angle 0 on the width axis, turned to point down.
  EXPECT_NEAR(path.elementAt(0).x, 60, 1e-9);
  EXPECT_NEAR(path.elementAt(0).y, 80, 1e-9);

  // Partly blended, or in straight-line mode, the points are drawn.
  for (bool straight : {false, true}) {
    Annotation partial = a;
    if (straight) {
      partial.freehandMode = FreehandMode::straightLine;
    } else {
      partial.freehandEllipse->blend = 0.5;
    }
    path = CompositionRenderer::freehandPath(partial);
    EXPECT_NEAR(boundsOf(path).minX(), 10, 1e-9);
  }
  // An invalid ellipse is not drawn either.
  a.freehandEllipse->radius = {0, 10};
  EXPECT_NEAR(boundsOf(CompositionRenderer::freehandPath(a)).minX(), 10, 1e-9);
}

TEST(CalligraphyOutlineTest, FullAlongTheNibDiagonalAndNarrowAcrossIt) {
  // Nine points along (1, -1) (the nib's diagonal, upwards on a y-down canvas)
  // and along (1, 1).
  auto line = [](double dy) {
    std::vector<Point> points;
    for (int i = 0; i < 9; ++i) points.push_back({10.0 * i, dy * 10 * i});
    return points;
  };
  Annotation along = stroke(line(-1), {0, 0});
  along.shapeWidth = 20;
  Annotation across = stroke(line(1), {0, 0});
  across.shapeWidth = 20;
  // The middle point (index 4, no taper): its left point is the fifth element.
  auto halfWidthAtMiddle = [](const QPainterPath& outline, QPointF middle) {
    const QPainterPath::Element left = outline.elementAt(4);
    return std::hypot(left.x - middle.x(), left.y - middle.y());
  };
  const QPainterPath full = CompositionRenderer::calligraphyOutline(along);
  const QPainterPath narrow = CompositionRenderer::calligraphyOutline(across);
  EXPECT_NEAR(halfWidthAtMiddle(full, {40, -40}), 10, 1e-6);
  EXPECT_NEAR(halfWidthAtMiddle(narrow, {40, 40}), 0.22 * 10, 1e-6);
  EXPECT_EQ(full.fillRule(), Qt::WindingFill);
}

TEST(CalligraphyOutlineTest, EndsTaperUnlessAnEllipseWasFitted) {
  std::vector<Point> points;
  for (int i = 0; i < 9; ++i) points.push_back({10.0 * i, -10.0 * i});
  Annotation a = stroke(points, {0, 0});
  a.shapeWidth = 20;
  auto halfWidthAtStart = [](const QPainterPath& outline) {
    const QPainterPath::Element left = outline.elementAt(0);
    return std::hypot(left.x, left.y);
  };
  EXPECT_NEAR(halfWidthAtStart(CompositionRenderer::calligraphyOutline(a)), 0.35 * 10, 1e-6);
  FreehandEllipse ellipse;
  ellipse.radius = {5, 5};
  ellipse.blend = 0.2;
  a.freehandEllipse = ellipse;
  EXPECT_NEAR(halfWidthAtStart(CompositionRenderer::calligraphyOutline(a)), 10, 1e-6);
}

TEST(CalligraphyOutlineTest, ALonePointIsAStrokedMove) {
  EXPECT_TRUE(CompositionRenderer::calligraphyOutline(stroke({{3, 3}})).isEmpty());
}

}  // namespace
}  // namespace quillmark
