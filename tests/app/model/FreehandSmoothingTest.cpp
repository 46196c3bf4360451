#include "app/model/FreehandSmoothing.h"
#include "app/model/FreehandStroke.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <vector>

namespace quillmark {
namespace {

constexpr double pi = std::numbers::pi;

// A hand's tremor: a fixed pseudo-random wobble, so every run sees the same stroke.
class Tremor {
 public:
  explicit Tremor(std::uint32_t seed) : m_state(seed) {}
  // Uniform in [-amplitude, amplitude].
  double next(double amplitude) {
    m_state = m_state * 1664525u + 1013904223u;
    return (double(m_state >> 8) / double(1u << 24) * 2 - 1) * amplitude;
  }

 private:
  std::uint32_t m_state;
};

// A stroke around an ellipse from startAngle through sweep radians, with the
// radius wobbling by up to `wobble` points.
std::vector<Point> ellipseStroke(Point center, double a, double b, double rotation,
                                 double startAngle, double sweep, int count, double wobble,
                                 std::uint32_t seed = 7) {
  Tremor tremor(seed);
  std::vector<Point> points;
  for (int i = 0; i < count; ++i) {
    const double t = startAngle + sweep * i / (count - 1);
    const double x = (a + tremor.next(wobble)) * std::cos(t);
    const double y = (b + tremor.next(wobble)) * std::sin(t);
    points.push_back({center.x + x * std::cos(rotation) - y * std::sin(rotation),
                      center.y + x * std::sin(rotation) + y * std::cos(rotation)});
  }
  return points;
}

std::vector<Point> lineStroke(Point from, Point to, int count, double wobble) {
  Tremor tremor(11);
  std::vector<Point> points;
  for (int i = 0; i < count; ++i) {
    const double t = double(i) / (count - 1);
    points.push_back({from.x + (to.x - from.x) * t + tremor.next(wobble),
                      from.y + (to.y - from.y) * t + tremor.next(wobble)});
  }
  return points;
}

// A square outline starting halfway along its top side.
std::vector<Point> squareStroke(double side, int perSide, double wobble) {
  Tremor tremor(5);
  const std::vector<Point> corners{{side, 0}, {side, side}, {0, side}, {0, 0}, {side, 0}};
  std::vector<Point> points;
  Point from{side / 2, 0};
  for (std::size_t c = 0; c < corners.size(); ++c) {
    const Point to = corners[c];
    const int steps = c == corners.size() - 1 ? perSide / 2 : perSide;
    for (int i = 0; i < steps; ++i) {
      const double t = double(i) / steps;
      points.push_back({from.x + (to.x - from.x) * t + tremor.next(wobble),
                        from.y + (to.y - from.y) * t + tremor.next(wobble)});
    }
    from = to;
  }
  points.push_back({side / 2, 0});
  return points;
}

double distanceBetween(Point a, Point b) {
  return std::hypot(a.x - b.x, a.y - b.y);
}

// The principal axis of a point set, through its centroid.
struct Axis {
  Point center;
  Point direction;
  double offset(Point p) const {
    return (p.y - center.y) * direction.x - (p.x - center.x) * direction.y;
  }
};

Axis principalAxis(const std::vector<Point>& points) {
  Point c{0, 0};
  for (Point p : points) c = {c.x + p.x, c.y + p.y};
  c = {c.x / points.size(), c.y / points.size()};
  double xx = 0, yy = 0, xy = 0;
  for (Point p : points) {
    xx += (p.x - c.x) * (p.x - c.x);
    yy += (p.y - c.y) * (p.y - c.y);
    xy += (p.x - c.x) * (p.y - c.y);
  }
  const double theta = std::atan2(2 * xy, xx - yy) / 2;
  return {c, {std::cos(theta), std::sin(theta)}};
}

TEST(FreehandSmoothingTest, NoSmoothingOrTooFewPointsKeepsTheStroke) {
  const std::vector<Point> stroke = lineStroke({0, 0}, {100, 10}, 40, 2);
  for (double amount : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN()}) {
    const FreehandProcessing result = FreehandSmoothing::process(stroke, amount);
    EXPECT_EQ(result.points, stroke) << amount;
    EXPECT_FALSE(result.ellipse);
  }
  const std::vector<Point> two{{0, 0}, {50, 50}};
  EXPECT_EQ(FreehandSmoothing::process(two, 1).points, two);

  const std::vector<Point> dot(12, Point{4, 5});
  const FreehandProcessing collapsed = FreehandSmoothing::process(dot, 1);
  EXPECT_EQ(collapsed.points, (std::vector<Point>{{4, 5}}));
  EXPECT_FALSE(collapsed.ellipse);

  const std::vector<Point> damaged{{0, 0}, {std::numeric_limits<double>::infinity(), 1}, {3, 3}};
  EXPECT_EQ(FreehandSmoothing::process(damaged, 1).points, damaged);
  const double huge = std::numeric_limits<double>::max();
  const std::vector<Point> overflowing{{huge, huge}, {-huge, huge}, {huge, -huge}, {0, 0}};
  EXPECT_EQ(FreehandSmoothing::process(overflowing, 1).points, overflowing);
}

TEST(FreehandSmoothingTest, ANearlyStraightStrokeBecomesASegmentAtFullSmoothing) {
  const std::vector<Point> stroke = lineStroke({20, 30}, {320, 90}, 150, 1.5);
  const FreehandProcessing result = FreehandSmoothing::process(stroke, 1);
  ASSERT_EQ(result.points.size(), 2u);
  EXPECT_FALSE(result.ellipse);
  EXPECT_LT(distanceBetween(result.points.front(), {20, 30}), 3);
  EXPECT_LT(distanceBetween(result.points.back(), {320, 90}), 3);
  const Axis axis = principalAxis(FreehandSmoothing::resample(stroke, 256));
  EXPECT_NEAR(axis.offset(result.points.front()), 0, 1e-9) << "on the main axis";
  EXPECT_NEAR(axis.offset(result.points.back()), 0, 1e-9);
}

TEST(FreehandSmoothingTest, PartialSmoothingPullsALineTowardItsAxisByAtMostTheAmount) {
  const std::vector<Point> stroke = lineStroke({0, 0}, {400, -120}, 300, 2.5);
  const double amount = 0.5;
  const std::vector<Point> working = FreehandSmoothing::resample(stroke, 256);
  const std::vector<Point> smoothed = FreehandSmoothing::smooth(working, amount);
  const FreehandProcessing result = FreehandSmoothing::process(stroke, amount);
  ASSERT_EQ(result.points.size(), working.size());
  EXPECT_FALSE(result.ellipse);

  // Every point moves straight toward the axis by the same share q <= amount.
  const Axis axis = principalAxis(working);
  std::size_t widest = 0;
  for (std::size_t i = 0; i < smoothed.size(); ++i) {
    if (std::abs(axis.offset(smoothed[i])) > std::abs(axis.offset(smoothed[widest]))) widest = i;
  }
  const double share = 1 - axis.offset(result.points[widest]) / axis.offset(smoothed[widest]);
  EXPECT_GE(share, 0);
  EXPECT_LE(share, amount + 1e-12);
  for (std::size_t i = 0; i < smoothed.size(); ++i) {
    EXPECT_NEAR(axis.offset(result.points[i]), (1 - share) * axis.offset(smoothed[i]), 1e-9);
    const Point along{result.points[i].x - smoothed[i].x, result.points[i].y - smoothed[i].y};
    EXPECT_NEAR(along.x * axis.direction.x + along.y * axis.direction.y, 0, 1e-9)
        << "moved across the axis only";
  }
}

TEST(FreehandSmoothingTest, AClosedRoundStrokeIsFittedWithACircle) {
  const Point center{200, 150};
  const double start = pi / 6;
  const std::vector<Point> stroke =
      ellipseStroke(center, 100, 100, 0, start, 2 * pi + 0.15, 220, 2.5);
  const FreehandProcessing result = FreehandSmoothing::process(stroke, 0.8);
  ASSERT_TRUE(result.ellipse);
  const FreehandEllipse& ellipse = *result.ellipse;
  EXPECT_EQ(ellipse.radius.width, ellipse.radius.height) << "circle fit";
  EXPECT_EQ(ellipse.rotation, 0);
  EXPECT_NEAR(ellipse.radius.width, 100, 3);
  EXPECT_NEAR(ellipse.center.x, center.x, 3);
  EXPECT_NEAR(ellipse.center.y, center.y, 3);
  EXPECT_EQ(ellipse.blend, 0.8);
  ASSERT_TRUE(ellipse.startAngle);
  EXPECT_NEAR(*ellipse.startAngle, start, 0.05) << "where the stroke began";
  EXPECT_EQ(ellipse.clockwise, false);
  EXPECT_EQ(result.points.size(), 129u);
  EXPECT_LT(distanceBetween(result.points.front(), stroke.front()), 3)
      << "the outline starts where the stroke began";

  std::vector<Point> reversed(stroke.rbegin(), stroke.rend());
  const FreehandProcessing other = FreehandSmoothing::process(reversed, 0.8);
  ASSERT_TRUE(other.ellipse);
  EXPECT_EQ(other.ellipse->clockwise, true);
}

TEST(FreehandSmoothingTest, AnElongatedLoopKeepsItsEllipse) {
  const Point center{500, 400};
  const double rotation = 0.3;
  const std::vector<Point> stroke =
      ellipseStroke(center, 150, 60, rotation, 1, 2 * pi + 0.1, 260, 1.5);
  const FreehandProcessing result = FreehandSmoothing::process(stroke, 1);
  ASSERT_TRUE(result.ellipse);
  const FreehandEllipse& ellipse = *result.ellipse;
  EXPECT_NEAR(std::min(ellipse.radius.width, ellipse.radius.height), 60, 4);
  EXPECT_NEAR(std::max(ellipse.radius.width, ellipse.radius.height), 150, 4);
  // The fitted outline lies on the drawn ellipse.
  for (int i = 0; i < 36; ++i) {
    const Point p = ellipse.pointAt(i * pi / 18);
    const double dx = p.x - center.x, dy = p.y - center.y;
    const double u = (dx * std::cos(rotation) + dy * std::sin(rotation)) / 150;
    const double v = (dy * std::cos(rotation) - dx * std::sin(rotation)) / 60;
    EXPECT_NEAR(std::hypot(u, v), 1, 0.05) << i;
  }
  // At full blend the processed stroke is the ellipse itself.
  for (const Point& p : result.points) {
    const double dx = p.x - center.x, dy = p.y - center.y;
    const double u = (dx * std::cos(rotation) + dy * std::sin(rotation)) / 150;
    const double v = (dy * std::cos(rotation) - dx * std::sin(rotation)) / 60;
    EXPECT_NEAR(std::hypot(u, v), 1, 0.05);
  }
}

TEST(FreehandSmoothingTest, ShapesThatAreNoSingleLoopAreNotFitted) {
  struct Row {
    const char* name;
    std::vector<Point> stroke;
  };
  const std::vector<Row> rows = {
      {"twice around", ellipseStroke({0, 0}, 120, 80, 0, 0, 4 * pi, 400, 1.5)},
      {"square", squareStroke(200, 40, 0.5)},
      {"tiny loop", ellipseStroke({10, 10}, 3, 3, 0, 0, 2 * pi, 30, 0.05)},
      {"open arc", ellipseStroke({0, 0}, 100, 100, 0, 0, 1.2 * pi, 120, 1)},
  };
  for (const Row& row : rows) {
    const FreehandProcessing result = FreehandSmoothing::process(row.stroke, 1);
    EXPECT_FALSE(result.ellipse) << row.name;
    ASSERT_GE(result.points.size(), 3u) << row.name << ": smoothed, not collapsed";
    EXPECT_EQ(result.points.front(), row.stroke.front()) << row.name;
    EXPECT_EQ(result.points.back(), row.stroke.back()) << row.name;
  }
}

TEST(FreehandSmoothingTest, ProcessingIsDeterministic) {
  const std::vector<Point> stroke = ellipseStroke({50, 60}, 80, 70, 0.2, 0.4, 2 * pi, 500, 3);
  EXPECT_EQ(FreehandSmoothing::process(stroke, 0.7), FreehandSmoothing::process(stroke, 0.7));
}

TEST(FreehandSmoothingTest, LongStrokesAreAnalysedAtTheWorkingResolution) {
  // A wandering open stroke at the point limit.
  std::vector<Point> stroke;
  for (int i = 0; i < FreehandStroke::maximumPointCount; ++i) {
    const double t = i * 0.01;
    stroke.push_back({t * 40, std::sin(t * 1.7) * 120 + std::sin(t * 5.3) * 30});
  }
  const FreehandProcessing result = FreehandSmoothing::process(stroke, 0.6);
  EXPECT_EQ(result.points.size(), 256u);
  EXPECT_FALSE(result.ellipse);
}

TEST(FreehandSmoothingTest, AFullStrokeIsThinnedBeforeTheNextSample) {
  std::vector<Point> points;
  double samplingDistance = 1.5;
  for (int i = 0; i < FreehandStroke::maximumPointCount; ++i) {
    FreehandStroke::appendSample(points, {double(i), 0}, samplingDistance);
  }
  ASSERT_EQ(points.size(), 4096u);
  EXPECT_EQ(samplingDistance, 1.5);

  FreehandStroke::appendSample(points, {5000, 1}, samplingDistance);
  ASSERT_EQ(points.size(), 2049u);
  EXPECT_EQ(samplingDistance, 3);
  for (std::size_t i = 0; i < 2048; ++i) ASSERT_EQ(points[i].x, double(2 * i));
  EXPECT_EQ(points.back(), (Point{5000, 1}));
}

TEST(FreehandSmoothingTest, ResamplingByArcLength) {
  const std::vector<Point> three{{0, 0}, {5, 0}, {10, 0}};
  const std::vector<Point> even = FreehandSmoothing::resample(three, 256);
  ASSERT_EQ(even.size(), 6u);
  for (std::size_t i = 0; i < even.size(); ++i) {
    EXPECT_NEAR(even[i].x, 2.0 * i, 1e-12);
    EXPECT_EQ(even[i].y, 0);
  }
  const std::vector<Point> bent{{0, 0}, {0, 0}, {3, 4}, {3, 4}, {3, 10}};
  const std::vector<Point> walked = FreehandSmoothing::resample(bent, 256);
  ASSERT_EQ(walked.size(), 7u) << "length 11: ceiling(5.5) + 1 points";
  EXPECT_NEAR(walked[3].x, 3, 1e-12);
  EXPECT_NEAR(walked[3].y, 4 + 0.5, 1e-12) << "5.5 along: past the corner";

  EXPECT_EQ(FreehandSmoothing::resample(lineStroke({0, 0}, {2000, 0}, 50, 0), 256).size(), 256u);
  EXPECT_EQ(FreehandSmoothing::resample(std::vector<Point>(4, Point{1, 1}), 256),
            (std::vector<Point>{{1, 1}}));
  EXPECT_EQ(FreehandSmoothing::resample({{0, 0}, {9, 9}}, 256),
            (std::vector<Point>{{0, 0}, {9, 9}}));
}

TEST(FreehandSmoothingTest, SmoothingKeepsTheEndsAndCalmsAZigzag) {
  std::vector<Point> zigzag;
  for (int i = 0; i < 200; ++i) zigzag.push_back({double(i), i % 2 ? 4.0 : -4.0});
  const std::vector<Point> calm = FreehandSmoothing::smooth(zigzag, 1);
  ASSERT_EQ(calm.size(), zigzag.size());
  EXPECT_EQ(calm.front(), zigzag.front());
  EXPECT_EQ(calm.back(), zigzag.back());
  for (std::size_t i = 10; i + 10 < calm.size(); ++i) EXPECT_LT(std::abs(calm[i].y), 0.5) << i;

  const std::vector<Point> four{{0, 0}, {1, 5}, {2, -5}, {3, 0}};
  EXPECT_EQ(FreehandSmoothing::smooth(four, 1), four);
}

TEST(FreehandSmoothingTest, LeastSquares) {
  // y = 2x + 1 through noisy-free samples.
  std::vector<std::vector<double>> rows;
  std::vector<double> targets;
  for (double x : {0.0, 1.0, 2.0, 5.0}) {
    rows.push_back({x, 1});
    targets.push_back(2 * x + 1);
  }
  const auto solution = FreehandSmoothing::solveLeastSquares(rows, targets);
  ASSERT_TRUE(solution);
  EXPECT_NEAR((*solution)[0], 2, 1e-12);
  EXPECT_NEAR((*solution)[1], 1, 1e-12);

  EXPECT_FALSE(FreehandSmoothing::solveLeastSquares({{1, 1}, {2, 2}}, {1, 2})) << "singular";
  EXPECT_FALSE(FreehandSmoothing::solveLeastSquares({{1, 1}, {2}}, {1, 2})) << "ragged";
  EXPECT_FALSE(FreehandSmoothing::solveLeastSquares({{1, 1}}, {1, 2})) << "mismatched";
  EXPECT_FALSE(FreehandSmoothing::solveLeastSquares({}, {}));
}

}  // namespace
}  // namespace quillmark
