#include "platform/geometry/AffineTransform.h"

#include "platform/geometry/Point.h"
#include "platform/geometry/Rect.h"
#include "platform/geometry/Size.h"
#include "tests/platform/geometry/GeometryPrinting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace quillmark {
namespace {

constexpr double kTolerance = 1e-12;

void expectNear(Point actual, Point expected) {
  EXPECT_NEAR(actual.x, expected.x, kTolerance) << ::testing::PrintToString(actual);
  EXPECT_NEAR(actual.y, expected.y, kTolerance) << ::testing::PrintToString(actual);
}

void expectNear(const Rect& actual, const Rect& expected) {
  ASSERT_FALSE(actual.isNull());
  EXPECT_NEAR(actual.origin.x, expected.origin.x, kTolerance) << ::testing::PrintToString(actual);
  EXPECT_NEAR(actual.origin.y, expected.origin.y, kTolerance) << ::testing::PrintToString(actual);
  EXPECT_NEAR(actual.size.width, expected.size.width, kTolerance)
      << ::testing::PrintToString(actual);
  EXPECT_NEAR(actual.size.height, expected.size.height, kTolerance)
      << ::testing::PrintToString(actual);
}

void expectNear(const AffineTransform& actual, const AffineTransform& expected) {
  const double got[] = {actual.a, actual.b, actual.c, actual.d, actual.tx, actual.ty};
  const double want[] = {expected.a, expected.b, expected.c, expected.d, expected.tx, expected.ty};
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(got[i], want[i], kTolerance) << "component " << i;
}

TEST(AffineTransform, MapsPointsAndSizes) {
  const AffineTransform t{1, 2, 3, 4, 5, 6};
  EXPECT_EQ(Point(7, 11).applying(t), (Point{1 * 7 + 3 * 11 + 5, 2 * 7 + 4 * 11 + 6}));
  EXPECT_EQ(Size(7, 11).applying(t), (Size{1 * 7 + 3 * 11, 2 * 7 + 4 * 11}));
  EXPECT_EQ(Size(2, 3).applying(AffineTransform::translation(100, 100)), (Size{2, 3}));
  EXPECT_EQ(Point(2, 3).applying(AffineTransform()), (Point{2, 3}));
  EXPECT_EQ(AffineTransform(), AffineTransform::identity());
  expectNear(Point(1, 0).applying(AffineTransform::rotation(std::numbers::pi / 2)), {0, 1});
  EXPECT_EQ(Point(2, 3).applying(AffineTransform::scale(-1, 2)), (Point{-2, 6}));
}

TEST(AffineTransform, ConcatenatesInApplicationOrder) {
  struct Row {
    std::string name;
    AffineTransform first;
    AffineTransform second;
    Point expected;  // (1, 1) through first, then second
  };
  const double quarter = std::numbers::pi / 2;
  const std::vector<Row> rows = {
      {"translate then scale",
       AffineTransform::translation(10, 0),
       AffineTransform::scale(2, 3),
       {22, 3}},
      {"scale then translate",
       AffineTransform::scale(2, 3),
       AffineTransform::translation(10, 0),
       {12, 3}},
      {"rotate then translate",
       AffineTransform::rotation(quarter),
       AffineTransform::translation(5, 0),
       {4, 1}},
      {"translate then rotate",
       AffineTransform::translation(5, 0),
       AffineTransform::rotation(quarter),
       {-1, 6}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Point p{1, 1};
    expectNear(p.applying(row.first.concatenating(row.second)), row.expected);
    expectNear(p.applying(row.first).applying(row.second), row.expected);
  }
}

TEST(AffineTransform, InvertsOrReturnsItselfWhenSingular) {
  const AffineTransform t = AffineTransform::scale(2, 4)
                                .concatenating(AffineTransform::rotation(0.3))
                                .concatenating(AffineTransform::translation(7, -3));
  expectNear(t.concatenating(t.inverted()), AffineTransform::identity());
  expectNear(t.inverted().concatenating(t), AffineTransform::identity());
  expectNear(Point(3, 9).applying(t).applying(t.inverted()), {3, 9});

  const std::vector<AffineTransform> singular = {
      AffineTransform::scale(0, 1),
      AffineTransform{1, 2, 2, 4, 5, 6},
      AffineTransform{std::nan(""), 0, 0, 1, 0, 0},
  };
  for (const AffineTransform& s : singular) {
    SCOPED_TRACE(::testing::PrintToString(s));
    const AffineTransform inverse = s.inverted();
    const double got[] = {inverse.a, inverse.b, inverse.c, inverse.d, inverse.tx, inverse.ty};
    const double want[] = {s.a, s.b, s.c, s.d, s.tx, s.ty};
    for (int i = 0; i < 6; ++i) {
      if (std::isnan(want[i]))
        EXPECT_TRUE(std::isnan(got[i]));
      else
        EXPECT_EQ(got[i], want[i]);
    }
  }
}

TEST(AffineTransform, MapsRectsToTheBoundingBoxOfTheirCorners) {
  const double root = std::sqrt(2.0) / 2;
  expectNear(Rect(0, 0, 2, 1).applying(AffineTransform::rotation(std::numbers::pi / 2)),
             Rect(-1, 0, 1, 2));
  expectNear(Rect(0, 0, 1, 1).applying(AffineTransform::rotation(std::numbers::pi / 4)),
             Rect(-root, 0, 2 * root, 2 * root));
  EXPECT_TRUE(
      Rect(0, 0, 10, 10).applying(AffineTransform::scale(-2, 1)).fieldsEqual(Rect(-20, 0, 20, 10)));
  EXPECT_TRUE(Rect(10, 10, -10, -10)
                  .applying(AffineTransform::translation(0.5, 0))
                  .fieldsEqual(Rect(0.5, 0, 10, 10)));
  EXPECT_TRUE(Rect::null().applying(AffineTransform::rotation(1)).isNull());
}

TEST(Point, DistanceIsEuclidean) {
  EXPECT_EQ(distance({1, 2}, {4, 6}), 5);
  EXPECT_EQ(distance({4, 6}, {1, 2}), 5);
  EXPECT_EQ(distance({-1e300, 0}, {1e300, 0}), 2e300);
}

}  // namespace
}  // namespace quillmark
