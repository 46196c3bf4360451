#include "app/model/FreehandSmoothing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <functional>
#include <numbers>

namespace quillmark::FreehandSmoothing {

namespace {

constexpr int workingResolution = 256;
constexpr int ellipseOutputResolution = 129;
constexpr int cornerTestResolution = 33;
constexpr double resamplingSpacing = 2;
constexpr double smoothingRadiusFactor = 0.035;
constexpr double maximumSmoothingRadius = 32;
constexpr int smoothingPasses = 3;
constexpr double degenerateScale = 1e-4;

constexpr double lineMinimumExtent = 0.1;
constexpr double lineEndToEndShare = 0.86;
constexpr int lineBins = 8;
constexpr double lineRmsLimit = 0.143;
constexpr double lineBinLimit = 0.157;

constexpr double closedEndGap = 0.52;
constexpr std::size_t closedMinimumPoints = 16;
constexpr std::size_t cornerTopAngles = 6;
constexpr double cornerConcentrationLimit = 0.64;

constexpr double conicMinimum = 1e-6;
constexpr double ellipseMaximumAspect = 5;
constexpr double windingMinimum = 5.3;
constexpr double windingMaximum = 7.1;
constexpr double backAndForthLimit = 8.7;
constexpr double residualLimit = 0.205;
constexpr double circleAspectLimit = 1.36;
constexpr double minimumSweep = 0.001;
constexpr double pivotMinimum = 1e-9;

Point operator+(Point a, Point b) {
  return {a.x + b.x, a.y + b.y};
}
Point operator-(Point a, Point b) {
  return {a.x - b.x, a.y - b.y};
}
Point operator*(Point a, double k) {
  return {a.x * k, a.y * k};
}

double length(Point a) {
  return std::hypot(a.x, a.y);
}

// The angle difference wrapped into (-pi, pi].
double wrapped(double difference) {
  return std::atan2(std::sin(difference), std::cos(difference));
}

bool allFinite(const std::vector<Point>& points) {
  return std::all_of(points.begin(), points.end(),
                     [](Point p) { return std::isfinite(p.x) && std::isfinite(p.y); });
}

// Coordinates of a point in the ellipse's own frame, in units of its radii.
struct EllipseFrame {
  double centerX, centerY, cosine, sine, width, height;

  explicit EllipseFrame(const FreehandEllipse& ellipse)
      : centerX(ellipse.center.x),
        centerY(ellipse.center.y),
        cosine(std::cos(ellipse.rotation)),
        sine(std::sin(ellipse.rotation)),
        width(ellipse.radius.width),
        height(ellipse.radius.height) {}

  Point local(Point p) const {
    const double dx = p.x - centerX;
    const double dy = p.y - centerY;
    return {(cosine * dx + sine * dy) / width, (cosine * dy - sine * dx) / height};
  }
};

// Sum of the window [index - radius, index + radius] of one coordinate, with
// positions outside the list counting as its first or last point.
double windowSum(const std::vector<double>& prefix, const std::vector<double>& values,
                 std::ptrdiff_t index, std::ptrdiff_t radius) {
  const std::ptrdiff_t count = std::ptrdiff_t(values.size());
  const std::ptrdiff_t low = index - radius;
  const std::ptrdiff_t high = index + radius;
  double sum = 0;
  if (low < 0) sum += double(-low) * values.front();
  if (high > count - 1) sum += double(high - (count - 1)) * values.back();
  const std::ptrdiff_t first = std::max<std::ptrdiff_t>(low, 0);
  const std::ptrdiff_t last = std::min(high, count - 1);
  if (last >= first) sum += prefix[std::size_t(last + 1)] - prefix[std::size_t(first)];
  return sum;
}

// Turning at the corners of a coarse copy: true when most of it sits in a few
// sharp turns, as in a square, rather than spread along a round outline.
bool turningIsConcentrated(const std::vector<Point>& points) {
  const std::vector<Point> coarse = resample(points, cornerTestResolution);
  std::vector<double> turns;
  for (std::size_t i = 1; i + 1 < coarse.size(); ++i) {
    const Point incoming = coarse[i] - coarse[i - 1];
    const Point outgoing = coarse[i + 1] - coarse[i];
    const double cross = incoming.x * outgoing.y - incoming.y * outgoing.x;
    const double dot = incoming.x * outgoing.x + incoming.y * outgoing.y;
    turns.push_back(std::abs(std::atan2(cross, dot)));
  }
  double total = 0;
  for (double turn : turns) total += turn;
  const std::size_t topCount = std::min(cornerTopAngles, turns.size());
  std::partial_sort(turns.begin(), turns.begin() + std::ptrdiff_t(topCount), turns.end(),
                    std::greater<>());
  double top = 0;
  for (std::size_t i = 0; i < topCount; ++i) top += turns[i];
  return top / std::max(total, 0.001) >= cornerConcentrationLimit;
}

// The conic through the normalised points, as an ellipse in image
// coordinates (centre c, scale s); none when it is no usable ellipse.
std::optional<FreehandEllipse> fitConic(const std::vector<Point>& normalised, Point centroid,
                                        double scale) {
  std::vector<std::vector<double>> rows;
  rows.reserve(normalised.size());
  for (Point q : normalised) rows.push_back({q.x * q.x, q.x * q.y, q.y * q.y, q.x, q.y});
  const std::optional<std::vector<double>> solution =
      solveLeastSquares(rows, std::vector<double>(normalised.size(), 1.0));
  if (!solution) return std::nullopt;
  const double a = (*solution)[0], b = (*solution)[1], c = (*solution)[2];
  const double d = (*solution)[3], e = (*solution)[4];

  const double determinant = a * c - (b / 2) * (b / 2);
  if (!(determinant > conicMinimum) || !(a > 0) || !(c > 0)) return std::nullopt;
  const double centerX = (b / 2 * e - c * d) / (2 * determinant);
  const double centerY = (b / 2 * d - a * e) / (2 * determinant);
  const double level = 1 + a * centerX * centerX + b * centerX * centerY + c * centerY * centerY;
  if (!(level > 0)) return std::nullopt;
  const double spread = std::hypot(a - c, b);
  const double smaller = (a + c - spread) / 2;
  const double larger = (a + c + spread) / 2;
  if (!(smaller > conicMinimum)) return std::nullopt;

  FreehandEllipse ellipse;
  ellipse.center = centroid + Point{centerX, centerY} * scale;
  ellipse.rotation = std::atan2(b, a - c) / 2;
  ellipse.radius = Size{scale * std::sqrt(level / larger), scale * std::sqrt(level / smaller)};
  if (!ellipse.isValid() || !(ellipse.radius.height / ellipse.radius.width < ellipseMaximumAspect))
    return std::nullopt;
  return ellipse;
}

// Whether the working points run once around the candidate, close to it.
bool followsEllipse(const std::vector<Point>& points, const FreehandEllipse& ellipse) {
  const EllipseFrame frame(ellipse);
  std::vector<double> residuals;
  residuals.reserve(points.size());
  double sweep = 0;
  double travel = 0;
  double previousAngle = 0;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const Point local = frame.local(points[i]);
    residuals.push_back(std::abs(std::hypot(local.x, local.y) - 1));
    const double angle = std::atan2(local.y, local.x);
    if (i > 0) {
      const double step = wrapped(angle - previousAngle);
      sweep += step;
      travel += std::abs(step);
    }
    previousAngle = angle;
  }
  const std::size_t percentile = residuals.size() * 9 / 10;
  std::nth_element(residuals.begin(), residuals.begin() + std::ptrdiff_t(percentile),
                   residuals.end());
  return std::abs(sweep) > windingMinimum && std::abs(sweep) < windingMaximum &&
         travel < backAndForthLimit && residuals[percentile] < residualLimit;
}

// A nearly round candidate is replaced by the best circle; the ellipse stays
// when the circle cannot be solved.
FreehandEllipse roundedCandidate(const FreehandEllipse& ellipse,
                                 const std::vector<Point>& normalised, Point centroid,
                                 double scale) {
  if (!(ellipse.radius.height / ellipse.radius.width < circleAspectLimit)) return ellipse;
  std::vector<std::vector<double>> rows;
  std::vector<double> targets;
  rows.reserve(normalised.size());
  targets.reserve(normalised.size());
  for (Point q : normalised) {
    rows.push_back({2 * q.x, 2 * q.y, 1});
    targets.push_back(q.x * q.x + q.y * q.y);
  }
  const std::optional<std::vector<double>> solution = solveLeastSquares(rows, targets);
  if (!solution) return ellipse;
  const double centerX = (*solution)[0], centerY = (*solution)[1], offset = (*solution)[2];
  const double radius =
      scale * std::sqrt(std::max(offset + centerX * centerX + centerY * centerY, 0.0));
  FreehandEllipse circle;
  circle.center = centroid + Point{centerX, centerY} * scale;
  circle.radius = Size{radius, radius};
  circle.rotation = 0;
  return circle;
}

}  // namespace

std::vector<Point> resample(const std::vector<Point>& points, int maximumCount) {
  const std::size_t n = points.size();
  if (n < 3) return points;
  std::vector<double> arc(n, 0);
  for (std::size_t i = 1; i < n; ++i) arc[i] = arc[i - 1] + length(points[i] - points[i - 1]);
  const double total = arc.back();
  if (!std::isfinite(total)) return points;
  if (total == 0) return {points.front()};

  const double limit = double(std::max(maximumCount, 2));
  const double wanted = std::min(std::ceil(total / resamplingSpacing), limit);
  const std::size_t count = std::size_t(std::min(std::max(wanted + 1, 2.0), limit));

  std::vector<Point> result;
  result.reserve(count);
  result.push_back(points.front());
  std::size_t segment = 1;
  for (std::size_t j = 1; j + 1 < count; ++j) {
    const double target = total * double(j) / double(count - 1);
    while (segment < n - 1 && arc[segment] < target) ++segment;
    const double segmentLength = arc[segment] - arc[segment - 1];
    if (segmentLength <= 0) {
      result.push_back(points[segment - 1]);
      continue;
    }
    const double t = (target - arc[segment - 1]) / segmentLength;
    result.push_back(points[segment - 1] + (points[segment] - points[segment - 1]) * t);
  }
  result.push_back(points.back());
  return result;
}

std::vector<Point> smooth(const std::vector<Point>& points, double amount) {
  const std::size_t n = points.size();
  if (n < 5) return points;
  const double radius =
      std::min(double(n - 1) * smoothingRadiusFactor * amount * amount, maximumSmoothingRadius);
  if (!(radius >= 0)) return points;
  const double inner = std::floor(radius);
  const double outer = std::min(inner + 1, maximumSmoothingRadius);
  const double fraction = radius - inner;
  const std::ptrdiff_t innerRadius = std::ptrdiff_t(inner);
  const std::ptrdiff_t outerRadius = std::ptrdiff_t(outer);
  const double innerCount = double(2 * innerRadius + 1);
  const double outerCount = double(2 * outerRadius + 1);

  std::vector<Point> current = points;
  std::vector<double> xs(n), ys(n), prefixX(n + 1), prefixY(n + 1);
  for (int pass = 0; pass < smoothingPasses; ++pass) {
    prefixX[0] = prefixY[0] = 0;
    for (std::size_t i = 0; i < n; ++i) {
      xs[i] = current[i].x;
      ys[i] = current[i].y;
      prefixX[i + 1] = prefixX[i] + xs[i];
      prefixY[i + 1] = prefixY[i] + ys[i];
    }
    std::vector<Point> next = current;
    for (std::size_t i = 1; i + 1 < n; ++i) {
      const std::ptrdiff_t index = std::ptrdiff_t(i);
      const Point innerMean{windowSum(prefixX, xs, index, innerRadius) / innerCount,
                            windowSum(prefixY, ys, index, innerRadius) / innerCount};
      const Point outerMean{windowSum(prefixX, xs, index, outerRadius) / outerCount,
                            windowSum(prefixY, ys, index, outerRadius) / outerCount};
      const Point target = innerMean + (outerMean - innerMean) * fraction;
      next[i] = current[i] + (target - current[i]) * amount;
    }
    current = std::move(next);
  }
  return current;
}

std::optional<std::vector<double>> solveLeastSquares(const std::vector<std::vector<double>>& rows,
                                                     const std::vector<double>& targets) {
  if (rows.empty() || rows.size() != targets.size()) return std::nullopt;
  const std::size_t m = rows.front().size();
  if (m == 0) return std::nullopt;
  for (const std::vector<double>& row : rows) {
    if (row.size() != m) return std::nullopt;
  }

  // The augmented normal matrix (sum of row_j row_k | sum of row_j target).
  std::vector<std::vector<double>> matrix(m, std::vector<double>(m + 1, 0));
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const std::vector<double>& row = rows[r];
    for (std::size_t j = 0; j < m; ++j) {
      for (std::size_t k = 0; k < m; ++k) matrix[j][k] += row[j] * row[k];
      matrix[j][m] += row[j] * targets[r];
    }
  }

  for (std::size_t column = 0; column < m; ++column) {
    std::size_t pivot = column;
    for (std::size_t r = column + 1; r < m; ++r) {
      if (std::abs(matrix[r][column]) > std::abs(matrix[pivot][column])) pivot = r;
    }
    if (!(std::abs(matrix[pivot][column]) > pivotMinimum)) return std::nullopt;
    std::swap(matrix[pivot], matrix[column]);
    const double divisor = matrix[column][column];
    for (double& entry : matrix[column]) entry /= divisor;
    for (std::size_t r = 0; r < m; ++r) {
      if (r == column) continue;
      const double factor = matrix[r][column];
      if (factor == 0) continue;
      for (std::size_t k = column; k <= m; ++k) matrix[r][k] -= factor * matrix[column][k];
    }
  }

  std::vector<double> solution(m);
  for (std::size_t j = 0; j < m; ++j) solution[j] = matrix[j][m];
  return solution;
}

FreehandProcessing blendTowardEllipse(const std::vector<Point>& points,
                                      const FreehandEllipse& ellipse, double amount) {
  std::vector<Point> stroke = smooth(resample(points, ellipseOutputResolution), amount);
  if (stroke.empty()) return {stroke, std::nullopt};
  const EllipseFrame frame(ellipse);

  std::vector<double> unwrapped(stroke.size());
  double firstAngle = 0;
  double previousAngle = 0;
  for (std::size_t i = 0; i < stroke.size(); ++i) {
    const Point local = frame.local(stroke[i]);
    const double angle = std::atan2(local.y, local.x);
    if (i == 0) {
      firstAngle = angle;
      unwrapped[i] = angle;
    } else {
      unwrapped[i] = unwrapped[i - 1] + wrapped(angle - previousAngle);
    }
    previousAngle = angle;
  }
  const double sweep = unwrapped.back() - unwrapped.front();
  if (!(std::abs(sweep) > minimumSweep)) return {stroke, std::nullopt};

  const double turn = sweep > 0 ? 2 * std::numbers::pi : -2 * std::numbers::pi;
  for (std::size_t i = 0; i < stroke.size(); ++i) {
    const double t = firstAngle + turn * (unwrapped[i] - unwrapped.front()) / sweep;
    stroke[i] = stroke[i] + (ellipse.pointAt(t) - stroke[i]) * amount;
  }

  FreehandEllipse result = ellipse;
  result.blend = amount;
  result.startAngle = firstAngle;
  result.clockwise = sweep < 0;
  return {std::move(stroke), result};
}

FreehandProcessing process(const std::vector<Point>& points, double smoothing) {
  if (!(smoothing > 0) || points.size() <= 2) return {points, std::nullopt};
  // A stroke read back from a damaged record is left as it is.
  if (!allFinite(points)) return {points, std::nullopt};
  const double amount = std::min(smoothing, 1.0);

  const std::vector<Point> working = resample(points, workingResolution);
  if (working.size() <= 2) return {working, std::nullopt};
  const double count = double(working.size());

  Point centroid{0, 0};
  for (Point p : working) centroid = centroid + p;
  centroid = centroid * (1 / count);
  double scale = 0;
  for (Point p : working) scale = std::max(scale, length(p - centroid));
  // Coordinates so large that their sums overflow are left as they are.
  if (!std::isfinite(centroid.x) || !std::isfinite(centroid.y) || !std::isfinite(scale))
    return {points, std::nullopt};
  if (scale <= degenerateScale) return {{points.front()}, std::nullopt};

  std::vector<Point> normalised;
  normalised.reserve(working.size());
  for (Point p : working) normalised.push_back((p - centroid) * (1 / scale));
  std::vector<Point> smoothed = smooth(working, amount);

  // Main axis of the normalised points.
  double sxx = 0, syy = 0, sxy = 0;
  for (Point q : normalised) {
    sxx += q.x * q.x;
    syy += q.y * q.y;
    sxy += q.x * q.y;
  }
  const double theta = std::atan2(2 * sxy, sxx - syy) / 2;
  const Point axis{std::cos(theta), std::sin(theta)};
  std::vector<double> along(normalised.size()), across(normalised.size());
  for (std::size_t i = 0; i < normalised.size(); ++i) {
    const Point q = normalised[i];
    along[i] = q.x * axis.x + q.y * axis.y;
    across[i] = q.y * axis.x - q.x * axis.y;
  }

  // Line test.
  const auto [minimumAlong, maximumAlong] = std::minmax_element(along.begin(), along.end());
  const double lowest = *minimumAlong;
  const double extent = *maximumAlong - lowest;
  if (extent > lineMinimumExtent &&
      std::abs(along.back() - along.front()) > lineEndToEndShare * extent) {
    double squares = 0;
    for (double w : across) squares += w * w;
    const double rms = std::sqrt(squares / count) / extent;
    std::array<double, lineBins> binSums{};
    std::array<int, lineBins> binCounts{};
    for (std::size_t i = 0; i < along.size(); ++i) {
      int bin = int((along[i] - lowest) / extent * lineBins);
      bin = std::clamp(bin, 0, lineBins - 1);
      binSums[std::size_t(bin)] += across[i];
      ++binCounts[std::size_t(bin)];
    }
    double largestBin = 0;
    for (int bin = 0; bin < lineBins; ++bin) {
      if (binCounts[std::size_t(bin)] == 0) continue;
      largestBin = std::max(
          largestBin, std::abs(binSums[std::size_t(bin)] / binCounts[std::size_t(bin)]) / extent);
    }

    if (rms < lineRmsLimit && largestBin < lineBinLimit) {
      if (amount == 1) {
        return {
            {centroid + axis * (scale * along.front()), centroid + axis * (scale * along.back())},
            std::nullopt};
      }
      const double boost = std::pow(std::max((amount - 0.65) / 0.35, 0.0), 3);
      const double binShare = (amount * 0.025 + 0.012 + boost * 0.12 - largestBin) /
                              std::max(lineBinLimit - largestBin, 1e-4);
      const double rmsShare =
          (amount * 0.065 + 0.018 + boost * 0.06 - rms) / std::max(lineRmsLimit - rms, 1e-4);
      const double share = std::min(binShare, rmsShare);
      const double pull = share >= 0 ? amount * std::min(share, 1.0) : 0;
      for (Point& h : smoothed) {
        const Point offset = h - centroid;
        const Point onLine = centroid + axis * (offset.x * axis.x + offset.y * axis.y);
        h = h + (onLine - h) * pull;
      }
      return {std::move(smoothed), std::nullopt};
    }
  }

  // Closed-shape test.
  if (working.size() < closedMinimumPoints ||
      !(length(working.front() - working.back()) < closedEndGap * scale)) {
    return {std::move(smoothed), std::nullopt};
  }
  if (turningIsConcentrated(working)) return {std::move(smoothed), std::nullopt};

  const std::optional<FreehandEllipse> conic = fitConic(normalised, centroid, scale);
  if (!conic || !followsEllipse(working, *conic)) return {std::move(smoothed), std::nullopt};
  const FreehandEllipse candidate = roundedCandidate(*conic, normalised, centroid, scale);
  if (!candidate.isValid()) return {std::move(smoothed), std::nullopt};

  return blendTowardEllipse(points, candidate, amount);
}

}  // namespace quillmark::FreehandSmoothing
