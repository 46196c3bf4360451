#include "platform/geometry/Rect.h"

#include "tests/platform/geometry/GeometryPrinting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace quillmark {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
const double kNaN = std::nan("");

// Results must match field for field: every operation returns a standardised
// rectangle, so CG equality would hide a result left unstandardised.
#define EXPECT_SAME_RECT(actual, expected)                             \
  EXPECT_TRUE((actual).fieldsEqual(expected))                          \
      << "actual " << ::testing::PrintToString(actual) << " expected " \
      << ::testing::PrintToString(expected)

TEST(Rect, ClassifiesNullEmptyAndInfinite) {
  struct Row {
    std::string name;
    Rect rect;
    bool null, empty, infinite;
  };
  const std::vector<Row> rows = {
      {"null", Rect::null(), true, true, false},
      {"infinite x only", Rect(kInfinity, 0, 10, 10), true, true, false},
      {"zero rect", Rect(), false, true, false},
      {"zero width", Rect(5, 5, 0, 10), false, true, false},
      {"zero height", Rect(5, 5, 10, 0), false, true, false},
      {"negative size", Rect(5, 5, -10, -10), false, false, false},
      {"ordinary", Rect(-5, -5, 1, 1), false, false, false},
      {"infinite", Rect::infinite(), false, false, true},
      {"minus infinite origin", Rect(-kInfinity, 0, 1, 1), false, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.rect.isNull(), row.null);
    EXPECT_EQ(row.rect.isEmpty(), row.empty);
    EXPECT_EQ(row.rect.isInfinite(), row.infinite);
  }
  EXPECT_NE(Rect::null(), Rect());
}

TEST(Rect, MeasuresTheStandardizedRect) {
  const Rect flipped(10, 20, -4, -8);
  EXPECT_SAME_RECT(flipped.standardized(), Rect(6, 12, 4, 8));
  EXPECT_EQ(flipped.minX(), 6);
  EXPECT_EQ(flipped.midX(), 8);
  EXPECT_EQ(flipped.maxX(), 10);
  EXPECT_EQ(flipped.minY(), 12);
  EXPECT_EQ(flipped.midY(), 16);
  EXPECT_EQ(flipped.maxY(), 20);
  EXPECT_EQ(flipped.width(), 4);
  EXPECT_EQ(flipped.height(), 8);

  EXPECT_SAME_RECT(Rect::null().standardized(), Rect::null());
  EXPECT_EQ(Rect::null().width(), 0);
  EXPECT_EQ(Rect::null().minX(), kInfinity);
  EXPECT_EQ(Rect::infinite().midX(), 0);
  EXPECT_EQ(Rect::infinite().maxX(), std::numeric_limits<double>::max() / 2);
}

struct PairCase {
  std::string name;
  Rect first;
  Rect second;
  Rect expected;
};

TEST(Rect, UnionPassesOverNullRects) {
  const std::vector<PairCase> rows = {
      {"overlapping", Rect(0, 0, 10, 10), Rect(5, 5, 10, 10), Rect(0, 0, 15, 15)},
      {"disjoint", Rect(0, 0, 1, 1), Rect(9, 9, 1, 1), Rect(0, 0, 10, 10)},
      {"null first", Rect::null(), Rect(1, 2, 3, 4), Rect(1, 2, 3, 4)},
      {"null second", Rect(1, 2, 3, 4), Rect::null(), Rect(1, 2, 3, 4)},
      {"both null", Rect::null(), Rect::null(), Rect::null()},
      {"empty still counts", Rect(0, 0, 0, 0), Rect(10, 10, 5, 5), Rect(0, 0, 15, 15)},
      {"negative sizes", Rect(10, 10, -10, -10), Rect(20, 0, -5, 5), Rect(0, 0, 20, 10)},
      {"null with negative", Rect::null(), Rect(4, 4, -4, -4), Rect(0, 0, 4, 4)},
      {"infinite", Rect::infinite(), Rect(1e308, 0, 1e308, 1), Rect::infinite()},
      {"keeps fractional width exact", Rect(0.1, 0, 0.2, 1), Rect(0.15, 0, 0.1, 1),
       Rect(0.1, 0, 0.2, 1)},
  };
  for (const PairCase& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_SAME_RECT(row.first.unionWith(row.second), row.expected);
    EXPECT_SAME_RECT(row.second.unionWith(row.first), row.expected);
  }

  Rect accumulated = Rect::null();
  for (const Rect& r : {Rect::null(), Rect(2, 2, 1, 1), Rect::null(), Rect(0, 5, 1, 1)})
    accumulated = accumulated.unionWith(r);
  EXPECT_SAME_RECT(accumulated, Rect(0, 2, 3, 4));
}

TEST(Rect, UnionWithNaNStaysNaN) {
  const Rect result = Rect(kNaN, 0, 1, 1).unionWith(Rect(0, 0, 5, 5));
  EXPECT_TRUE(std::isnan(result.minX()));
  EXPECT_TRUE(std::isnan(Rect(0, 0, 5, 5).unionWith(Rect(kNaN, 0, 1, 1)).minX()));
}

TEST(Rect, IntersectionIsNullWithoutOverlap) {
  const std::vector<PairCase> rows = {
      {"overlapping", Rect(0, 0, 10, 10), Rect(5, 5, 10, 10), Rect(5, 5, 5, 5)},
      {"inside", Rect(0, 0, 10, 10), Rect(2, 3, 4, 5), Rect(2, 3, 4, 5)},
      {"disjoint", Rect(0, 0, 10, 10), Rect(20, 0, 5, 5), Rect::null()},
      {"disjoint vertically", Rect(0, 0, 10, 10), Rect(0, 11, 5, 5), Rect::null()},
      {"shared edge", Rect(0, 0, 10, 5), Rect(0, 5, 10, 5), Rect(0, 5, 10, 0)},
      {"with null", Rect(0, 0, 10, 10), Rect::null(), Rect::null()},
      {"negative sizes", Rect(10, 10, -10, -10), Rect(15, 15, -10, -10), Rect(5, 5, 5, 5)},
      {"infinite", Rect::infinite(), Rect(0.1, 0.7, 0.2, 0.1), Rect(0.1, 0.7, 0.2, 0.1)},
      {"NaN", Rect(kNaN, 0, 10, 10), Rect(0, 0, 10, 10), Rect::null()},
  };
  for (const PairCase& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_SAME_RECT(row.first.intersection(row.second), row.expected);
    EXPECT_SAME_RECT(row.second.intersection(row.first), row.expected);
    EXPECT_EQ(row.first.intersects(row.second), !row.expected.isNull());
  }
}

TEST(Rect, ContainsPointsWithMinimumEdgesOnly) {
  const Rect r(10, 20, -10, -20);  // (0, 0, 10, 20) standardised
  struct Row {
    Point point;
    bool inside;
  };
  const std::vector<Row> rows = {
      {{0, 0}, true},   {{5, 10}, true},    {{9.999, 19.999}, true}, {{10, 5}, false},
      {{5, 20}, false}, {{-0.1, 5}, false}, {{kNaN, 5}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::PrintToString(row.point));
    EXPECT_EQ(r.contains(row.point), row.inside);
  }
  EXPECT_FALSE(Rect::null().contains(Point{kInfinity, kInfinity}));
  EXPECT_FALSE(Rect(3, 3, 0, 0).contains(Point{3, 3}));
  EXPECT_TRUE(Rect::infinite().contains(Point{-1e300, 1e300}));
}

TEST(Rect, ContainsRectsEdgesIncluded) {
  const Rect outer(0, 0, 10, 10);
  struct Row {
    std::string name;
    Rect inner;
    bool contained;
  };
  const std::vector<Row> rows = {
      {"itself", outer, true},
      {"flipped itself", Rect(10, 10, -10, -10), true},
      {"inside", Rect(2, 2, 3, 3), true},
      {"empty on the far edge", Rect(10, 10, 0, 0), true},
      {"sticking out", Rect(5, 5, 6, 1), false},
      {"outside", Rect(20, 20, 1, 1), false},
      {"null", Rect::null(), false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(outer.contains(row.inner), row.contained);
  }
  EXPECT_FALSE(Rect::null().contains(outer));
  EXPECT_FALSE(Rect::null().contains(Rect::null()));
}

TEST(Rect, InsetOffsetAndIntegral) {
  struct Row {
    std::string name;
    Rect actual;
    Rect expected;
  };
  const std::vector<Row> rows = {
      {"inset", Rect(0, 0, 10, 10).insetBy(2, 3), Rect(2, 3, 6, 4)},
      {"outset", Rect(0, 0, 10, 10).insetBy(-1, -2), Rect(-1, -2, 12, 14)},
      {"inset to zero stays empty", Rect(0, 0, 10, 10).insetBy(5, 0), Rect(5, 0, 0, 10)},
      {"inset past zero is null", Rect(0, 0, 10, 10).insetBy(5.5, 0), Rect::null()},
      {"inset past zero vertically", Rect(0, 0, 10, 10).insetBy(0, 6), Rect::null()},
      {"inset standardises first", Rect(10, 10, -10, -10).insetBy(1, 1), Rect(1, 1, 8, 8)},
      {"inset of null", Rect::null().insetBy(-5, -5), Rect::null()},
      {"inset by NaN", Rect(0, 0, 10, 10).insetBy(kNaN, 0), Rect::null()},
      {"offset", Rect(1, 2, 3, 4).offsetBy(10, -10), Rect(11, -8, 3, 4)},
      {"offset standardises", Rect(4, 4, -4, -4).offsetBy(1, 1), Rect(1, 1, 4, 4)},
      {"offset of null", Rect::null().offsetBy(1, 1), Rect::null()},
      {"integral of whole", Rect(1, 2, 3, 4).integral(), Rect(1, 2, 3, 4)},
      {"integral of fractional", Rect(1.222, 1.3333, 1, 1).integral(), Rect(1, 1, 2, 2)},
      {"integral of negative origin", Rect(-1.5, -0.25, 2, 0.5).integral(), Rect(-2, -1, 3, 2)},
      {"integral of negative size", Rect(3.5, 3.5, -2, -2.2).integral(), Rect(1, 1, 3, 3)},
      {"integral of empty", Rect(0.5, 0.5, 0, 0).integral(), Rect(0, 0, 1, 1)},
      {"integral of null", Rect::null().integral(), Rect::null()},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_SAME_RECT(row.actual, row.expected);
  }
}

TEST(Rect, EqualityComparesStandardizedRects) {
  EXPECT_EQ(Rect(0, 0, 10, 10), Rect(10, 10, -10, -10));
  EXPECT_FALSE(Rect(0, 0, 10, 10).fieldsEqual(Rect(10, 10, -10, -10)));
  EXPECT_EQ(Rect::null(), Rect::null());
  EXPECT_EQ(Rect(0, 0, -0.0, 1), Rect(0, 0, 0, 1));
  EXPECT_NE(Rect(0, 0, 10, 10), Rect(0, 0, 10, 11));
  const Rect withNaN(kNaN, 0, 1, 1);
  EXPECT_NE(withNaN, withNaN);
  EXPECT_FALSE(withNaN.fieldsEqual(withNaN));
}

}  // namespace
}  // namespace quillmark
