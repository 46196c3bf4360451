#include "platform/graphics/Path.h"

#include "platform/geometry/AffineTransform.h"

#include <QPainterPath>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace quillmark {
namespace {

constexpr double pi = std::numbers::pi;

void expectRectNear(const Rect& actual, const Rect& expected, double tolerance) {
  EXPECT_NEAR(actual.minX(), expected.minX(), tolerance);
  EXPECT_NEAR(actual.minY(), expected.minY(), tolerance);
  EXPECT_NEAR(actual.width(), expected.width(), tolerance);
  EXPECT_NEAR(actual.height(), expected.height(), tolerance);
}

Path pie(double start, double end, ArcDirection direction) {
  Path path;
  path.moveTo({0, 0});
  path.addArc({0, 0}, 10, start, end, direction);
  path.closeSubpath();
  return path;
}

TEST(PathTest, ArcsSweepTheWayCoreGraphicsDoesInYUpSpace) {
  struct Case {
    const char* name;
    double start;
    double end;
    ArcDirection direction;
    std::vector<Point> inside;
    std::vector<Point> outside;
  };
  const std::vector<Case> cases = {
      {"counterclockwise quarter",
       0,
       pi / 2,
       ArcDirection::counterclockwise,
       {{5, 5}},
       {{-5, -5}, {5, -5}, {-5, 5}}},
      {"clockwise the long way",
       0,
       pi / 2,
       ArcDirection::clockwise,
       {{-5, -5}, {5, -5}, {-5, 5}},
       {{5, 5}}},
      {"counterclockwise wraps past 2pi",
       3 * pi / 2,
       2 * pi + 0.0,
       ArcDirection::counterclockwise,
       {{5, -5}},
       {{5, 5}, {-5, 5}, {-5, -5}}},
      {"negative end counterclockwise",
       0,
       -pi / 2,
       ArcDirection::counterclockwise,
       {{5, 5}, {-5, 5}, {-5, -5}},
       {{5, -5}}},
      {"full circle", 0, 2 * pi, ArcDirection::counterclockwise, {{5, 5}, {-5, -5}, {5, -5}}, {}},
      {"more than a circle clockwise",
       4 * pi,
       0,
       ArcDirection::clockwise,
       {{5, 5}, {-5, -5}, {5, -5}, {-5, 5}},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Path path = pie(c.start, c.end, c.direction);
    for (Point point : c.inside) EXPECT_TRUE(path.contains(point)) << point.x << "," << point.y;
    for (Point point : c.outside) EXPECT_FALSE(path.contains(point)) << point.x << "," << point.y;
  }
}

TEST(PathTest, ArcStartsWithALineFromTheCurrentPointAndEndsOnTheCircle) {
  Path path;
  path.moveTo({-20, 0});
  path.addArc({0, 0}, 10, 0, pi / 2, ArcDirection::counterclockwise);
  ASSERT_GE(path.elements().size(), 3u);
  EXPECT_EQ(path.elements()[1].kind, PathElement::Kind::lineTo);
  EXPECT_EQ(path.elements()[1].points[0], (Point{10, 0}));
  ASSERT_TRUE(path.currentPoint());
  EXPECT_NEAR(path.currentPoint()->x, 0, 1e-9);
  EXPECT_NEAR(path.currentPoint()->y, 10, 1e-9);
}

TEST(PathTest, TangentArcRoundsACorner) {
  Path path;
  path.moveTo({0, 0});
  path.addArc({10, 0}, {10, 10}, 5);
  ASSERT_TRUE(path.currentPoint());
  EXPECT_NEAR(path.currentPoint()->x, 10, 1e-9);
  EXPECT_NEAR(path.currentPoint()->y, 5, 1e-9);
  EXPECT_NEAR(path.elements()[1].points[0].x, 5, 1e-9);
  EXPECT_NEAR(path.elements()[1].points[0].y, 0, 1e-9);
  // Collinear points degrade to a line to the first tangent end.
  Path straight;
  straight.moveTo({0, 0});
  straight.addArc({10, 0}, {20, 0}, 5);
  EXPECT_EQ(straight.currentPoint(), (Point{10, 0}));
}

TEST(PathTest, ShapesAreClosedAndRunCounterclockwiseInYUpSpace) {
  const Path rect = Path::rect({1, 2, 3, 4});
  ASSERT_EQ(rect.elements().size(), 5u);
  EXPECT_EQ(rect.elements()[0].points[0], (Point{1, 2}));
  EXPECT_EQ(rect.elements()[1].points[0], (Point{4, 2}));
  EXPECT_EQ(rect.elements()[2].points[0], (Point{4, 6}));
  EXPECT_EQ(rect.elements().back().kind, PathElement::Kind::closeSubpath);

  const Path ellipse = Path::ellipse({0, 0, 20, 10});
  EXPECT_EQ(ellipse.elements().front().points[0], (Point{20, 5}));
  // The first quarter heads towards the top of the ellipse (growing y).
  EXPECT_GT(ellipse.elements()[1].points[2].y, 5);
  expectRectNear(ellipse.boundingBoxOfPath(), {0, 0, 20, 10}, 1e-6);

  // A rectangle and an ellipse inside it wind the same way: winding fills
  // the ellipse, even-odd leaves it out.
  Path both = rect;
  both.addEllipse({2, 3, 1, 2});
  EXPECT_TRUE(both.contains({2.5, 4}, FillRule::winding));
  EXPECT_FALSE(both.contains({2.5, 4}, FillRule::evenOdd));
  EXPECT_TRUE(both.contains({1.2, 2.2}, FillRule::evenOdd));
}

TEST(PathTest, RoundedRectClampsItsCornersAndFallsBackToARectangle) {
  const Path clamped = Path::roundedRect({0, 0, 10, 4}, 50, 50);
  expectRectNear(clamped.boundingBoxOfPath(), {0, 0, 10, 4}, 1e-6);
  EXPECT_FALSE(clamped.contains({0.1, 0.1}));
  EXPECT_TRUE(clamped.contains({5, 2}));
  EXPECT_EQ(Path::roundedRect({0, 0, 10, 4}, 0, 3), Path::rect({0, 0, 10, 4}));
  EXPECT_TRUE(Path::roundedRect(Rect::null(), 1, 1).isEmpty());
}

TEST(PathTest, BoundingBoxesFollowCoreGraphics) {
  Path curve;
  curve.moveTo({0, 0});
  curve.addCurveTo({0, 10}, {10, 10}, {10, 0});
  expectRectNear(curve.boundingBox(), {0, 0, 10, 10}, 1e-9);
  expectRectNear(curve.boundingBoxOfPath(), {0, 0, 10, 7.5}, 1e-6);
  EXPECT_TRUE(Path().boundingBox().isNull());
  EXPECT_TRUE(Path().boundingBoxOfPath().isNull());
  Path lonelyMove;
  lonelyMove.moveTo({3, 4});
  EXPECT_EQ(lonelyMove.boundingBoxOfPath(), (Rect{3, 4, 0, 0}));
}

TEST(PathTest, SegmentsAfterACloseStartANewSubpathAtTheClosedStart) {
  Path path;
  path.moveTo({1, 1});
  path.addLineTo({5, 1});
  path.closeSubpath();
  path.addLineTo({1, 5});
  ASSERT_EQ(path.elements().size(), 5u);
  EXPECT_EQ(path.elements()[3].kind, PathElement::Kind::moveTo);
  EXPECT_EQ(path.elements()[3].points[0], (Point{1, 1}));
  // A line without any current point begins there instead of at the origin.
  Path fresh;
  fresh.addLineTo({7, 8});
  EXPECT_EQ(fresh.elements().front().kind, PathElement::Kind::moveTo);
  EXPECT_EQ(fresh.boundingBox(), (Rect{7, 8, 0, 0}));
}

TEST(PathTest, ApplyingATransformMapsEveryPoint) {
  const Path moved = Path::rect({0, 0, 2, 2})
                         .applying(AffineTransform::scale(2, 3).concatenating(
                             AffineTransform::translation(10, 0)));
  EXPECT_EQ(moved.boundingBox(), (Rect{10, 0, 4, 6}));
}

TEST(PathTest, DashesSplitTheLengthFromThePhase) {
  Path line;
  line.moveTo({0, 0});
  line.addLineTo({10, 0});
  struct Case {
    double phase;
    std::vector<double> lengths;
    std::vector<std::pair<double, double>> dashes;
  };
  const std::vector<Case> cases = {
      {0, {2, 1}, {{0, 2}, {3, 5}, {6, 8}, {9, 10}}},
      {1, {2, 1}, {{0, 1}, {2, 4}, {5, 7}, {8, 10}}},
      {2.5, {2, 1}, {{0.5, 2.5}, {3.5, 5.5}, {6.5, 8.5}, {9.5, 10}}},
      {-1, {2, 1}, {{1, 3}, {4, 6}, {7, 9}}},
      // An odd count repeats: 3 on, 2 off, 3 off... becomes on 3, off 2, on 3, off 2.
      {0, {3}, {{0, 3}, {6, 9}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.phase);
    const Path dashed = line.dashed(c.phase, c.lengths);
    std::vector<std::pair<double, double>> found;
    for (const PathElement& element : dashed.elements()) {
      if (element.kind == PathElement::Kind::moveTo) found.push_back({element.points[0].x, 0});
      if (element.kind == PathElement::Kind::lineTo) found.back().second = element.points[0].x;
    }
    ASSERT_EQ(found.size(), c.dashes.size());
    for (std::size_t i = 0; i < found.size(); ++i) {
      EXPECT_NEAR(found[i].first, c.dashes[i].first, 1e-9);
      EXPECT_NEAR(found[i].second, c.dashes[i].second, 1e-9);
    }
  }
  const std::vector<double> broken = {2, -1};
  EXPECT_EQ(line.dashed(0, broken), line);
  EXPECT_EQ(line.dashed(0, std::vector<double>{0, 0}), line);
}

TEST(PathTest, DashesFollowCurvesAndRestartOnEverySubpath) {
  Path circle = Path::ellipse({-10, -10, 20, 20});
  circle.addRect({50, 0, 4, 4});
  const std::vector<double> pattern = {1, 1};
  const Path dashed = circle.dashed(0, pattern);
  int dashes = 0;
  for (const PathElement& element : dashed.elements()) {
    if (element.kind == PathElement::Kind::moveTo) {
      ++dashes;
      const Point p = element.points[0];
      if (p.x < 20) {
        EXPECT_NEAR(std::hypot(p.x, p.y), 10, 0.02);
      }
    }
  }
  // 2π·10 ≈ 62.8 long: 32 dashes; the 16-long square: 8, starting at its corner.
  EXPECT_EQ(dashes, 32 + 8);
}

TEST(PathTest, StrokedOutlineHonoursCapsJoinsAndCoreGraphicsMiterLimits) {
  Path line;
  line.moveTo({0, 0});
  line.addLineTo({10, 0});
  expectRectNear(line.strokedOutline(2, LineCap::butt, LineJoin::miter, 10).boundingBoxOfPath(),
                 {0, -1, 10, 2}, 1e-6);
  expectRectNear(line.strokedOutline(2, LineCap::square, LineJoin::miter, 10).boundingBoxOfPath(),
                 {-1, -1, 12, 2}, 1e-6);
  EXPECT_TRUE(line.strokedOutline(0, LineCap::butt, LineJoin::miter, 10).isEmpty());

  // A 60° corner: the miter is twice the line width long, so a limit of 2.1
  // keeps the point and 1.9 bevels it.
  Path corner;
  corner.moveTo({-10, -17.320508});
  corner.addLineTo({0, 0});
  corner.addLineTo({10, -17.320508});
  const Path mitred = corner.strokedOutline(4, LineCap::butt, LineJoin::miter, 2.1);
  const Path bevelled = corner.strokedOutline(4, LineCap::butt, LineJoin::miter, 1.9);
  EXPECT_NEAR(mitred.boundingBoxOfPath().maxY(), 4, 0.01);
  EXPECT_NEAR(bevelled.boundingBoxOfPath().maxY(), 1, 0.01);
  const Path round = corner.strokedOutline(4, LineCap::butt, LineJoin::round, 10);
  EXPECT_NEAR(round.boundingBoxOfPath().maxY(), 2, 0.05);
}

TEST(PathTest, QtPathsConvertBothWays) {
  QPainterPath glyph;
  glyph.moveTo(0, 0);
  glyph.lineTo(4, 0);
  glyph.cubicTo(5, 1, 5, 3, 4, 4);
  glyph.closeSubpath();
  glyph.moveTo(10, 10);
  glyph.lineTo(12, 10);
  const Path path = fromQt(glyph);
  std::vector<PathElement::Kind> kinds;
  for (const PathElement& element : path.elements()) kinds.push_back(element.kind);
  using K = PathElement::Kind;
  EXPECT_EQ(kinds, (std::vector<K>{K::moveTo, K::lineTo, K::curveTo, K::lineTo, K::closeSubpath,
                                   K::moveTo, K::lineTo}));
  const QPainterPath back = toQt(path, FillRule::evenOdd);
  EXPECT_EQ(back.fillRule(), Qt::OddEvenFill);
  EXPECT_EQ(back.elementCount(), glyph.elementCount());
  EXPECT_EQ(back.boundingRect(), glyph.boundingRect());
}

}  // namespace
}  // namespace quillmark
