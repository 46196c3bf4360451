#include "app/model/HandDrawnBorder.h"

#include "app/model/Annotation.h"
#include "app/model/ShapePaths.h"

#include <QPainterPath>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <deque>
#include <mutex>
#include <numbers>
#include <string>
#include <unordered_map>
#include <vector>

namespace quillmark::CompositionRenderer {
namespace {

using Artwork = HandDrawnBorder::Artwork;
constexpr double twoPi = 2 * std::numbers::pi;

std::string number(double value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

std::string upperId(const Annotation& annotation) {
  std::string text = annotation.id.string();
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::uint64_t fnv1a(const std::string& text) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (unsigned char byte : text) {
    hash ^= byte;
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

std::array<double, 4> phases(std::uint64_t seed) {
  std::array<double, 4> result{};
  for (int k = 1; k <= 4; ++k) {
    std::uint64_t z = seed + static_cast<std::uint64_t>(k) * 0x9e3779b97f4a7c15ULL;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    z = z ^ (z >> 31);
    result[k - 1] = static_cast<double>(z >> 11) * 0x1.0p-53 * twoPi;
  }
  return result;
}

double wave(double t, const std::array<double, 4>& phase, const std::array<double, 4>& frequency) {
  constexpr double weights[4] = {0.48, 0.27, 0.17, 0.08};
  double sum = 0;
  for (int i = 0; i < 4; ++i) sum += weights[i] * std::sin(twoPi * frequency[i] * t + phase[i]);
  return sum;
}

Point lerp(Point a, Point b, double t) {
  return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

Point cubicAt(Point p0, Point c1, Point c2, Point p1, double t) {
  const double u = 1 - t;
  const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
  return {a * p0.x + b * c1.x + c * c2.x + d * p1.x, a * p0.y + b * c1.y + c * c2.y + d * p1.y};
}

std::vector<Point> flatten(const QPainterPath& path) {
  std::vector<Point> points;
  Point current{0, 0};
  for (int i = 0; i < path.elementCount(); ++i) {
    const QPainterPath::Element element = path.elementAt(i);
    const Point point{element.x, element.y};
    if (element.isMoveTo() || element.isLineTo()) {
      points.push_back(point);
      current = point;
    } else if (element.isCurveTo() && i + 2 < path.elementCount()) {
      const Point c2{path.elementAt(i + 1).x, path.elementAt(i + 1).y};
      const Point end{path.elementAt(i + 2).x, path.elementAt(i + 2).y};
      for (int j = 1; j <= 48; ++j) points.push_back(cubicAt(current, point, c2, end, j / 48.0));
      current = end;
      i += 2;
    }
  }
  return points;
}

Point normalAt(const std::vector<Point>& points, std::size_t j) {
  const std::size_t n = points.size();
  const Point previous = points[(j + n - 1) % n];
  const Point next = points[(j + 1) % n];
  const double dx = next.x - previous.x;
  const double dy = next.y - previous.y;
  const double length = std::max(std::hypot(dx, dy), 0.000001);
  return {-dy / length, dx / length};
}

void addClosedSpline(Path& path, const std::vector<Point>& e) {
  const std::size_t m = e.size();
  const auto at = [&](std::ptrdiff_t i) {
    return e[static_cast<std::size_t>(
        (i % static_cast<std::ptrdiff_t>(m) + static_cast<std::ptrdiff_t>(m)) %
        static_cast<std::ptrdiff_t>(m))];
  };
  path.moveTo(e.front());
  for (std::ptrdiff_t i = 0; i < static_cast<std::ptrdiff_t>(m); ++i) {
    const Point p0 = at(i - 1), p1 = at(i), p2 = at(i + 1), p3 = at(i + 2);
    path.addCurveTo(Point{p1.x + (p2.x - p0.x) / 6, p1.y + (p2.y - p0.y) / 6},
                    Point{p2.x - (p3.x - p1.x) / 6, p2.y - (p3.y - p1.y) / 6}, p2);
  }
  path.closeSubpath();
}

Path strokeOutline(const std::vector<Point>& points, const std::vector<double>& widths) {
  std::vector<Point> left;
  std::vector<Point> right;
  for (std::size_t j = 0; j < points.size(); ++j) {
    const Point normal = normalAt(points, j);
    const double half = widths[j] / 2;
    left.push_back({points[j].x + normal.x * half, points[j].y + normal.y * half});
    right.push_back({points[j].x - normal.x * half, points[j].y - normal.y * half});
  }
  std::reverse(right.begin(), right.end());
  Path path;
  addClosedSpline(path, left);
  addClosedSpline(path, right);
  return path;
}

Artwork generate(const Annotation& annotation) {
  const double w = std::max(annotation.scaledShapeWidth(), 0.0);
  const double s = annotation.resolvedStrokeScale();
  const Rect bounds = annotation.bounds();
  if (!(w > 0) || bounds.isNull() || !std::isfinite(s)) return {};
  const QPainterPath centre =
      shapePath(annotation, w / 2).translated(-bounds.minX(), -bounds.minY());
  const std::vector<Point> points = flatten(centre);
  if (points.size() <= 2) return {};
  std::vector<double> lengths(points.size(), 0);
  for (std::size_t i = 1; i < points.size(); ++i) {
    lengths[i] =
        lengths[i - 1] + std::hypot(points[i].x - points[i - 1].x, points[i].y - points[i - 1].y);
  }
  const double total = lengths.back();
  if (!(total > 0) || !std::isfinite(total)) return {};
  const double step = std::max(2 * s, 0.25);
  const std::size_t n = static_cast<std::size_t>(std::clamp(std::ceil(total / step), 96.0, 512.0));

  std::vector<Point> samples;
  samples.reserve(n);
  std::size_t a = 1;
  for (std::size_t j = 0; j < n; ++j) {
    const double target = total * static_cast<double>(j) / static_cast<double>(n);
    while (a < points.size() - 1 && lengths[a] < target) ++a;
    const double span = std::max(lengths[a] - lengths[a - 1], 0.000001);
    samples.push_back(lerp(points[a - 1], points[a], (target - lengths[a - 1]) / span));
  }

  const std::uint64_t seed = fnv1a(upperId(annotation));
  const auto p1 = phases(seed);
  const auto p2 = phases(seed ^ 0xabc98388fb8fac03ULL);
  const auto p3 = phases(seed ^ 0xd1b54a32d192ed03ULL);
  const auto p4 = phases(seed ^ 0x8cb92ba72f3d8dd7ULL);
  constexpr std::array<double, 4> fast{3, 5, 8, 13};
  constexpr std::array<double, 4> slow{1, 2, 3, 5};

  const QRectF box = centre.boundingRect();
  const double side = std::min(box.width(), box.height());
  const double k = std::clamp(0.026 * side / s, 0.8, 1.8);
  const double wobble = std::min(s * k, 0.04 * side);
  const double drift = std::min(std::max(2.8 * s, 1.8 * w), 0.09 * side);

  std::vector<Point> primary, secondary;
  std::vector<double> primaryWidths, secondaryWidths;
  for (std::size_t j = 0; j < n; ++j) {
    const double t = static_cast<double>(j) / static_cast<double>(n);
    const Point normal = normalAt(samples, j);
    const double out = wobble * wave(t, p1, fast);
    primary.push_back({samples[j].x + normal.x * out, samples[j].y + normal.y * out});
    primaryWidths.push_back(w * (1 + 0.13 * wave(t, p3, fast)));
    const double away =
        0.55 * wobble * wave(t, p2, slow) +
        drift * (0.82 * std::sin(2 * twoPi * t + p2[0]) + 0.18 * std::sin(3 * twoPi * t + p2[1]));
    secondary.push_back({samples[j].x + normal.x * away, samples[j].y + normal.y * away});
    secondaryWidths.push_back(0.72 * w * (1 + 0.13 * wave(t, p4, fast)));
  }
  return {strokeOutline(primary, primaryWidths), strokeOutline(secondary, secondaryWidths)};
}

struct ArtworkCache {
  std::mutex mutex;
  std::unordered_map<std::string, std::shared_ptr<const Artwork>> entries;
  std::deque<std::string> order;
};

ArtworkCache& cache() {
  static ArtworkCache instance;
  return instance;
}

// What the strokes cover, relative to the bounds' corner, for many more
// shapes than the strokes themselves are kept for: the frame, the cursor
// areas and the redraws ask for it of every shape, again and again.
struct ExtentCache {
  static constexpr std::size_t limit = 4096;
  std::mutex mutex;
  std::unordered_map<std::string, Rect> entries;
  std::deque<std::string> order;
};

ExtentCache& extents() {
  static ExtentCache instance;
  return instance;
}

std::string artworkKey(const Annotation& annotation) {
  const Rect bounds = annotation.bounds();
  return upperId(annotation) + "-" + (annotation.tool == Tool::circle ? "circle" : "rectangle") +
         "-" + number(bounds.width()) + "-" + number(bounds.height()) + "-" +
         number(annotation.cornerRadius()) + "-" +
         number(std::max(annotation.scaledShapeWidth(), 0.0)) + "-" +
         number(annotation.resolvedStrokeScale());
}

}  // namespace

Rect handDrawnExtent(const Annotation& annotation) {
  const std::string key = artworkKey(annotation);
  ExtentCache& store = extents();
  {
    const std::lock_guard lock(store.mutex);
    if (const auto found = store.entries.find(key); found != store.entries.end())
      return found->second;
  }
  const auto artwork = handDrawnArtwork(annotation);
  Rect extent = Rect::null();
  for (const Path* path : {&artwork->primary, &artwork->secondary}) {
    if (path->isEmpty()) continue;
    const Rect box = path->boundingBox();
    extent = extent.isNull() ? box : extent.unionWith(box);
  }
  const std::lock_guard lock(store.mutex);
  if (store.entries.emplace(key, extent).second) {
    store.order.push_back(key);
    while (store.order.size() > ExtentCache::limit) {
      store.entries.erase(store.order.front());
      store.order.pop_front();
    }
  }
  return extent;
}

std::shared_ptr<const HandDrawnBorder::Artwork> handDrawnArtwork(const Annotation& annotation) {
  const std::string key = artworkKey(annotation);
  ArtworkCache& store = cache();
  {
    const std::lock_guard lock(store.mutex);
    if (const auto found = store.entries.find(key); found != store.entries.end()) {
      return found->second;
    }
  }
  // Generated outside the lock: a race only makes the same artwork twice.
  auto artwork = std::make_shared<const Artwork>(generate(annotation));
  const std::lock_guard lock(store.mutex);
  if (const auto [it, inserted] = store.entries.emplace(key, artwork); !inserted) return it->second;
  store.order.push_back(key);
  while (store.order.size() > 64) {
    store.entries.erase(store.order.front());
    store.order.pop_front();
  }
  return artwork;
}

}  // namespace quillmark::CompositionRenderer

namespace quillmark::HandDrawnBorder {

bool drawsStrokes(const Annotation& annotation) {
  return (annotation.tool == Tool::rectangle || annotation.tool == Tool::circle) &&
         annotation.shapeColor.a > 0 &&
         annotation.resolvedShapeBorderStyle() == ShapeBorderStyle::handDrawn;
}

Rect strokeBounds(const Annotation& annotation) {
  if (!drawsStrokes(annotation)) return Rect::null();
  const Rect extent = CompositionRenderer::handDrawnExtent(annotation);
  if (extent.isNull()) return extent;
  const Rect box = annotation.bounds();
  return extent.offsetBy(box.minX(), box.minY());
}

bool strokesContain(const Annotation& annotation, Point point, double reach) {
  if (!drawsStrokes(annotation) || !std::isfinite(point.x) || !std::isfinite(point.y)) return false;
  const double r = std::isfinite(reach) ? std::max(reach, 0.0) : 0.0;
  const Rect box = annotation.bounds();
  // Far from the shape, no stroke is near: answered without making the
  // strokes (the cache holds only some of a busy document's shapes). The
  // centre line lies half the width out; the wobble stays within 4 % of its
  // smaller side, the drift within 9 %, a stroke reaches 0.57 of the width
  // either side of its middle, and the curves overshoot their points by little.
  const double w = std::max(annotation.scaledShapeWidth(), 0.0);
  const double far = w / 2 + 0.15 * (std::min(box.width(), box.height()) + w) + 0.6 * w + 2 + r;
  if (!box.insetBy(-far, -far).contains(point)) return false;
  const auto artwork = CompositionRenderer::handDrawnArtwork(annotation);
  // The strokes lie in the coordinates of the bounds' corner.
  const Point local{point.x - box.minX(), point.y - box.minY()};
  for (const Path* path : {&artwork->primary, &artwork->secondary}) {
    if (path->isEmpty() || !path->boundingBox().insetBy(-r, -r).contains(local)) continue;
    if (path->contains(local, FillRule::evenOdd)) return true;
    if (r > 0 && path->strokedOutline(2 * r, LineCap::round, LineJoin::round, 10).contains(local))
      return true;
  }
  return false;
}

}  // namespace quillmark::HandDrawnBorder
