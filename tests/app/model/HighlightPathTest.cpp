#include "app/model/HighlightPath.h"

#include "tests/app/model/PathsTestSupport.h"

#include <cmath>
#include <limits>

namespace quillmark {
namespace {

using test::boundsOf;
using test::contains;
using test::expectRectNear;

Annotation highlight(HighlightStyle style, double rounding, std::uint8_t seedByte = 7) {
  Annotation a(Tool::highlight, {0, 0}, {200, 100});
  Uuid::Bytes bytes{};
  bytes[0] = seedByte;
  a.id = Uuid(bytes);
  a.highlightStyle = style;
  a.rectangleRounding = rounding;
  // Two lines: (0, 0, 200, 20) and (0, 50, 100, 20) in image points.
  a.highlightRects = std::vector<Rect>{Rect(0, 0, 1, 0.2), Rect(0, 0.5, 0.5, 0.2)};
  return a;
}

TEST(HighlightPathTest, CleanBarsAreSharpOrPillShaped) {
  const QPainterPath sharp =
      CompositionRenderer::highlightPath(highlight(HighlightStyle::clean, 0));
  EXPECT_EQ(test::subpathCount(sharp), 2);
  expectRectNear(boundsOf(sharp), Rect(0, 0, 200, 70));
  EXPECT_TRUE(contains(sharp, 0.5, 0.5));
  EXPECT_TRUE(contains(sharp, 99.5, 69.5));
  EXPECT_FALSE(contains(sharp, 150, 60));

  // From rounding 0.15 on, the radius is half the bar's height.
  for (double rounding : {0.15, 0.6}) {
    const QPainterPath pill =
        CompositionRenderer::highlightPath(highlight(HighlightStyle::clean, rounding));
    EXPECT_FALSE(contains(pill, 1, 1)) << rounding;
    EXPECT_TRUE(contains(pill, 10, 10)) << rounding;
    EXPECT_TRUE(contains(pill, 0.5, 10)) << rounding;
  }
}

TEST(HighlightPathTest, HandmadeChiselLeansByItsEnds) {
  const QPainterPath path =
      CompositionRenderer::highlightPath(highlight(HighlightStyle::handmade, 0));
  EXPECT_EQ(test::subpathCount(path), 2);
  // First bar, 200 × 20: the lean is min(0.12 w, 0.32 h) = 6.4; the wobble at
  // most min(0.08 w, 0.22 h) = 4.4 inside each long edge.
  const QPainterPath::Element first = path.elementAt(0);
  EXPECT_NEAR(first.x, 6.4, 1e-9);
  EXPECT_GE(first.y, 0.05 * 4.4 - 1e-9);
  EXPECT_LE(first.y, 0.95 * 4.4 + 1e-9);
  const Rect bounds = boundsOf(path);
  EXPECT_GE(bounds.minY(), 0);
  EXPECT_LE(bounds.maxY(), 70);
  EXPECT_TRUE(contains(path, 100, 10));
  EXPECT_TRUE(contains(path, 50, 60));
}

TEST(HighlightPathTest, HandmadeCapsulesStayInsideTheirBars) {
  const QPainterPath path =
      CompositionRenderer::highlightPath(highlight(HighlightStyle::handmade, 1));
  EXPECT_EQ(test::subpathCount(path), 2);
  const Rect bounds = boundsOf(path);
  EXPECT_GE(bounds.minX(), -1e-9);
  EXPECT_LE(bounds.maxX(), 200 + 1e-9);
  EXPECT_TRUE(contains(path, 100, 10));
  EXPECT_FALSE(contains(path, 0.5, 0.5));
}

TEST(HighlightPathTest, TheWobbleFollowsTheIdentifier) {
  for (double rounding : {0.0, 1.0}) {
    const QPainterPath once =
        CompositionRenderer::highlightPath(highlight(HighlightStyle::handmade, rounding, 7));
    const QPainterPath again =
        CompositionRenderer::highlightPath(highlight(HighlightStyle::handmade, rounding, 7));
    const QPainterPath other =
        CompositionRenderer::highlightPath(highlight(HighlightStyle::handmade, rounding, 8));
    EXPECT_EQ(once, again);
    EXPECT_NE(once, other);
  }
}

TEST(HighlightPathTest, UnusableRectanglesDrawNothing) {
  Annotation a = highlight(HighlightStyle::clean, 0);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  a.highlightRects = std::vector<Rect>{Rect(0, 0, nan, 0.2), Rect(0, 0.5, 0.5, 0.2)};
  const QPainterPath path = CompositionRenderer::highlightPath(a);
  EXPECT_EQ(test::subpathCount(path), 1);
  expectRectNear(boundsOf(path), Rect(0, 50, 100, 20));
  // A box without width has no usable rectangle.
  Annotation flat(Tool::highlight, {10, 10}, {10, 50});
  EXPECT_TRUE(CompositionRenderer::highlightPath(flat).isEmpty());
}

}  // namespace
}  // namespace quillmark
