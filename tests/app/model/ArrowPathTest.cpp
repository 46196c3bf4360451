#include "app/model/ArrowPath.h"

#include "tests/app/model/PathsTestSupport.h"

#include <cmath>
#include <limits>
#include <sstream>

namespace quillmark {
namespace {

using test::boundsOf;
using test::contains;

Annotation arrow(Point start, Point end, ArrowPreset preset, ArrowPathStyle path,
                 ArrowHeadStyle head, bool fadeTail = false) {
  Annotation a(Tool::arrow, start, end);
  a.arrowPreset = preset;
  a.arrowPathStyle = path;
  a.arrowHead = head;
  a.fadeTail = fadeTail;
  return a;
}

bool covered(const CompositionRenderer::ArrowPaths& paths, double x, double y) {
  return contains(paths.body, x, y) || contains(paths.head, x, y);
}

bool isDoubleHead(ArrowHeadStyle head) {
  return head == ArrowHeadStyle::doubleEnded || head == ArrowHeadStyle::doubleOpen;
}

// Every preset, path style and head, with and without a fading tail, on a
// horizontal arrow from (100, 300) to (500, 300) of width 30.
TEST(ArrowPathTest, EveryCombinationCoversItsShaftAndEnds) {
  const Point s{100, 300}, e{500, 300};
  const double w = 30;
  // Heads reach at most about 3.2 w sideways; a bend at most κ × len.
  const double margin = 4 * w + 0.22 * 400;
  const Rect allowed = Rect(100, 300, 400, 0).insetBy(-margin, -margin);
  for (int preset = 0; preset < 4; ++preset) {
    for (int style = 0; style < 4; ++style) {
      for (int head = 0; head < 5; ++head) {
        for (bool fade : {false, true}) {
          const auto headStyle = static_cast<ArrowHeadStyle>(head);
          const auto pathStyle = static_cast<ArrowPathStyle>(style);
          const Annotation a =
              arrow(s, e, static_cast<ArrowPreset>(preset), pathStyle, headStyle, fade);
          std::ostringstream label;
          label << title(a.arrowPreset) << " " << title(pathStyle) << " " << title(headStyle)
                << (fade ? " fading" : "");
          const CompositionRenderer::ArrowPaths paths = CompositionRenderer::arrowPath(a);
          EXPECT_FALSE(paths.body.isEmpty()) << label.str();
          EXPECT_EQ(paths.head.isEmpty(), headStyle == ArrowHeadStyle::none) << label.str();
          EXPECT_EQ(paths.body.fillRule(), Qt::WindingFill) << label.str();
          EXPECT_TRUE(allowed.contains(boundsOf(paths.body.united(paths.head)))) << label.str();
          if (pathStyle == ArrowPathStyle::dashed) continue;  // the ends may fall in a gap
          // Near the tip, inside the head or the shaft's round end.
          EXPECT_TRUE(covered(paths, e.x - 0.25 * w, e.y)) << label.str();
          const bool tailHasWidth = !fade || isDoubleHead(headStyle);
          if (tailHasWidth) {
            EXPECT_TRUE(covered(paths, s.x + 0.25 * w, s.y)) << label.str();
          }
        }
      }
    }
  }
}

TEST(ArrowPathTest, ShortOrUnusableChordsGiveNothing) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double infinity = std::numeric_limits<double>::infinity();
  for (auto [start, end] :
       {std::pair{Point{10, 10}, Point{10.5, 10.5}}, std::pair{Point{10, 10}, Point{10, 10}},
        std::pair{Point{nan, 10}, Point{100, 100}}, std::pair{Point{0, 0}, Point{infinity, 100}}}) {
    for (int preset = 0; preset < 4; ++preset) {
      const auto paths =
          CompositionRenderer::arrowPath(arrow(start, end, static_cast<ArrowPreset>(preset),
                                               ArrowPathStyle::curved, ArrowHeadStyle::filled));
      EXPECT_TRUE(paths.body.isEmpty());
      EXPECT_TRUE(paths.head.isEmpty());
    }
  }
}

TEST(ArrowPathTest, BasicShaftWithoutHeadRunsToTheTip) {
  const auto paths = CompositionRenderer::arrowPath(arrow(
      {100, 300}, {500, 300}, ArrowPreset::basic, ArrowPathStyle::standard, ArrowHeadStyle::none));
  test::expectRectNear(boundsOf(paths.body), Rect(85, 285, 430, 30), 1e-3);
  EXPECT_TRUE(paths.head.isEmpty());
}

TEST(ArrowPathTest, AStraightenedCurveIsStraight) {
  struct Row {
    ArrowPreset preset;
    ArrowPathStyle style;  // both builders: basic serves curved, the styled one angled
  };
  for (const Row& row : {Row{ArrowPreset::basic, ArrowPathStyle::curved},
                         Row{ArrowPreset::cartoon, ArrowPathStyle::curved},
                         Row{ArrowPreset::cartoon, ArrowPathStyle::angled},
                         Row{ArrowPreset::handDrawn, ArrowPathStyle::angled}}) {
    Annotation straight =
        arrow({100, 300}, {500, 300}, row.preset, ArrowPathStyle::standard, ArrowHeadStyle::filled);
    const Rect expected = boundsOf(CompositionRenderer::arrowPath(straight).body);
    for (auto [curvature, straighten] : {std::pair{0.0, 0.0}, std::pair{0.4, 1.0}}) {
      Annotation bent = straight;
      bent.arrowPathStyle = row.style;
      bent.arrowCurvature = curvature;
      bent.arrowStraighten = straighten;
      test::expectRectNear(boundsOf(CompositionRenderer::arrowPath(bent).body), expected, 1e-3);
    }
  }
  // A bend pushes the shaft sideways, to the other side when flipped.
  Annotation bent = arrow({100, 300}, {500, 300}, ArrowPreset::basic, ArrowPathStyle::curved,
                          ArrowHeadStyle::filled);
  bent.arrowCurvature = 0.4;
  const Rect down = boundsOf(CompositionRenderer::arrowPath(bent).body);
  bent.flipCurve = true;
  const Rect up = boundsOf(CompositionRenderer::arrowPath(bent).body);
  // (−d.y, d.x) points down here: the control point lies 0.4 × 400 below.
  EXPECT_GT(down.maxY(), 300 + 60);
  EXPECT_LT(up.minY(), 300 - 60);
}

TEST(ArrowPathTest, FadingTailIsIgnoredForDoubleHeads) {
  for (ArrowPreset preset : {ArrowPreset::basic, ArrowPreset::handDrawn, ArrowPreset::cartoon}) {
    for (ArrowHeadStyle head : {ArrowHeadStyle::doubleEnded, ArrowHeadStyle::doubleOpen}) {
      Annotation plain = arrow({100, 300}, {500, 300}, preset, ArrowPathStyle::curved, head);
      Annotation fading = plain;
      fading.fadeTail = true;
      EXPECT_EQ(CompositionRenderer::arrowPath(plain).body,
                CompositionRenderer::arrowPath(fading).body);
    }
  }
}

TEST(ArrowPathTest, BasicFadingTailNarrowsToNothing) {
  const auto paths =
      CompositionRenderer::arrowPath(arrow({100, 300}, {500, 300}, ArrowPreset::basic,
                                           ArrowPathStyle::standard, ArrowHeadStyle::filled, true));
  const Rect body = boundsOf(paths.body);
  EXPECT_NEAR(body.minX(), 100, 1e-6);
  EXPECT_NEAR(body.height(), 30, 1e-3);
  // Zero width at the tail, full width from 65 % of the shaft on.
  EXPECT_FALSE(contains(paths.body, 103, 301));
  EXPECT_TRUE(contains(paths.body, 380, 313));
}

TEST(ArrowPathTest, OpenHeadPointingUpLengthensItsFirstWing) {
  const auto paths = CompositionRenderer::arrowPath(arrow(
      {300, 500}, {300, 100}, ArrowPreset::basic, ArrowPathStyle::standard, ArrowHeadStyle::open));
  const Rect head = boundsOf(paths.head);
  // The first wing, to the right (+x) of an upward arrow, reaches 1.35 times as far.
  EXPECT_GT(head.maxX() - 300, 1.2 * (300 - head.minX()));
}

TEST(ArrowPathTest, ShortThickTaperedArrowsHaveAFlatProfile) {
  // w ≥ 0.36 len with one filled head: σ = 1, and the cartoon body keeps one
  // width, (0.5 − 0.02) × L = 24 with L = min(2.2 w, len / 2) = 50.
  Annotation thick = arrow({100, 300}, {200, 300}, ArrowPreset::cartoon, ArrowPathStyle::standard,
                           ArrowHeadStyle::filled);
  thick.arrowWidth = 40;
  const auto paths = CompositionRenderer::arrowPath(thick);
  for (double x : {102.0, 125.0, 148.0}) {
    EXPECT_TRUE(contains(paths.body, x, 300 + 11.5)) << x;
    EXPECT_FALSE(contains(paths.body, x, 300 + 12.5)) << x;
  }
  // A long thin cartoon arrow (σ = 0) starts at 0.75 of its end width.
  Annotation thin = thick;
  thin.end = Point{700, 300};
  thin.arrowWidth = 20;
  const auto thinPaths = CompositionRenderer::arrowPath(thin);
  EXPECT_TRUE(contains(thinPaths.body, 102, 300 + 0.75 * 10 - 0.3));
  EXPECT_FALSE(contains(thinPaths.body, 102, 300 + 0.75 * 10 + 0.3));
}

TEST(ArrowPathTest, TaperedBodyHoldsTheHead) {
  struct Row {
    ArrowPreset preset;
    ArrowPathStyle style;
    ArrowHeadStyle head;
    bool tapered;
  };
  const Row rows[] = {
      {ArrowPreset::cartoon, ArrowPathStyle::standard, ArrowHeadStyle::filled, true},
      {ArrowPreset::marker, ArrowPathStyle::curved, ArrowHeadStyle::doubleEnded, true},
      {ArrowPreset::cartoon, ArrowPathStyle::dashed, ArrowHeadStyle::filled, false},
      {ArrowPreset::marker, ArrowPathStyle::angled, ArrowHeadStyle::open, false},
      {ArrowPreset::handDrawn, ArrowPathStyle::standard, ArrowHeadStyle::filled, false},
      {ArrowPreset::basic, ArrowPathStyle::standard, ArrowHeadStyle::filled, false},
  };
  for (const Row& row : rows) {
    const Annotation a = arrow({100, 300}, {500, 300}, row.preset, row.style, row.head);
    EXPECT_EQ(CompositionRenderer::arrowHasTaperedBody(a), row.tapered);
    const auto paths = CompositionRenderer::arrowPath(a);
    if (row.tapered) {
      // The body reaches the tip itself.
      EXPECT_NEAR(boundsOf(paths.body).maxX(), 500, 1e-6);
    }
  }
  // A dashed cartoon arrow: separate dashes and its own head.
  const auto dashed =
      CompositionRenderer::arrowPath(arrow({100, 300}, {500, 300}, ArrowPreset::cartoon,
                                           ArrowPathStyle::dashed, ArrowHeadStyle::filled));
  EXPECT_GT(test::subpathCount(dashed.body), 2);
  EXPECT_FALSE(dashed.head.isEmpty());
}

TEST(ArrowPathTest, HandDrawnWobbleLeavesTheEndsInPlace) {
  const Annotation a = arrow({100, 300}, {500, 300}, ArrowPreset::handDrawn,
                             ArrowPathStyle::standard, ArrowHeadStyle::doubleEnded);
  const Rect head = boundsOf(CompositionRenderer::arrowPath(a).head);
  EXPECT_NEAR(head.minX(), 100, 1e-9);
  EXPECT_NEAR(head.maxX(), 500, 1e-9);
}

}  // namespace
}  // namespace quillmark
