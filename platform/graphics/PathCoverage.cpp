#include "platform/graphics/PathCoverage.h"

#include "platform/graphics/ParallelBands.h"

#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace quillmark::raster {

namespace {

// Farther than any bitmap reaches; keeps integer conversions defined.
constexpr double coordinateLimit = 16777216.0;  // 2^24
// How far a flattened curve may stray from the true one, in pixels: Qt's
// rasteriser flattens its curves this far, and clips made by it must meet
// fills made here edge for edge.
constexpr double flatness = 0.25;
// Halvings at most, as Qt stops.
constexpr int deepestSplit = 9;
// Rows accumulated together: enough to share the work of finding the edges
// that reach them, few enough that the sums stay in the cache.
constexpr int bandRows = 32;

// Runs of whole or no coverage shorter than this stay among the values: a
// piece handed on costs more than a few values do.
constexpr int shortestSeparateRun = 32;

bool finite(const QPointF& point) {
  return std::isfinite(point.x()) && std::isfinite(point.y());
}

QPointF held(const QPointF& point) {
  return {std::clamp(point.x(), -coordinateLimit, coordinateLimit),
          std::clamp(point.y(), -coordinateLimit, coordinateLimit)};
}

// `value` rounded half away from zero, as std::round does, without a call
// into the maths library: coordinates are held within 2^30 sixty-fourths,
// where truncating through a 64-bit integer is exact and so is the fraction.
double rounded(double value) {
  const double whole = double(std::int64_t(value));
  const double fraction = value - whole;
  if (fraction >= 0.5) return whole + 1;
  if (fraction <= -0.5) return whole - 1;
  return whole;
}

// On Qt's grid of 1/64 pixel, where its rasteriser puts every vertex.
QPointF onGrid(const QPointF& point) {
  return {rounded(point.x() * 64) / 64, rounded(point.y() * 64) / 64};
}

// One edge's signed area, cut to the rows of a band, added to the band's
// sums. x is in the band's columns and already within 0...width.
struct Band {
  float* sums;
  int stride;
  int top;
  int bottom;
  // Per row, a bit for each column the edges added to, `words` words of
  // them, and the first and last word with any set.
  std::uint64_t* marks = nullptr;
  int words = 0;
  std::pair<int, int>* marked = nullptr;

  void touch(int row, int from, int to) {
    std::uint64_t* line = marks + std::ptrdiff_t(row) * words;
    const int first = from >> 6, last = to >> 6;
    const std::uint64_t head = ~std::uint64_t{0} << (from & 63);
    const std::uint64_t tail = ~std::uint64_t{0} >> (63 - (to & 63));
    if (first == last) {
      line[first] |= head & tail;
    } else {
      line[first] |= head;
      for (int word = first + 1; word < last; ++word) line[word] = ~std::uint64_t{0};
      line[last] |= tail;
    }
    std::pair<int, int>& range = marked[row];
    range.first = std::min(range.first, first);
    range.second = std::max(range.second, last);
  }

  void accumulate(double x0, double y0, double x1, double y1, double width) {
    if (y0 == y1) return;
    double direction = 1;
    if (y0 > y1) {
      std::swap(x0, x1);
      std::swap(y0, y1);
      direction = -1;
    }
    const double from = std::max(y0, double(top));
    const double to = std::min(y1, double(bottom));
    if (!(from < to)) return;
    const double slope = (x1 - x0) / (y1 - y0);
    double x = std::clamp(x0 + (from - y0) * slope, 0.0, width);
    const int firstRow = int(std::floor(from));
    const int endRow = int(std::ceil(to));
    for (int y = firstRow; y < endRow; ++y) {
      const double dy = std::min(y + 1.0, to) - std::max(double(y), from);
      const double next = std::clamp(x + slope * dy, 0.0, width);
      const double d = dy * direction;
      const int row = y - top;
      float* line = sums + std::ptrdiff_t(row) * stride;
      const double left = std::min(x, next), right = std::max(x, next);
      // Both lie within 0...width, where truncating floors.
      const int leftIndex = int(left);
      const int rightIndex = int(right) + (double(int(right)) < right ? 1 : 0);
      if (rightIndex <= leftIndex + 1) {
        // Within one column: the area right of the edge's mean position.
        const double middle = 0.5 * (x + next) - leftIndex;
        line[leftIndex] += float(d - d * middle);
        line[leftIndex + 1] += float(d * middle);
        touch(row, leftIndex, leftIndex + 1);
      } else {
        const double reciprocal = 1 / (right - left);
        const double leftFraction = left - leftIndex;
        const double first = 0.5 * reciprocal * (1 - leftFraction) * (1 - leftFraction);
        const double rightFraction = right - rightIndex + 1;
        const double last = 0.5 * reciprocal * rightFraction * rightFraction;
        line[leftIndex] += float(d * first);
        if (rightIndex == leftIndex + 2) {
          line[leftIndex + 1] += float(d * (1 - first - last));
        } else {
          const double second = reciprocal * (1.5 - leftFraction);
          line[leftIndex + 1] += float(d * (second - first));
          const auto step = float(d * reciprocal);
          for (int column = leftIndex + 2; column < rightIndex - 1; ++column) {
            line[column] += step;
          }
          const double beforeLast = second + (rightIndex - leftIndex - 3) * reciprocal;
          line[rightIndex - 1] += float(d * (1 - beforeLast - last));
        }
        line[rightIndex] += float(d * last);
        touch(row, leftIndex, rightIndex);
      }
      x = next;
    }
  }

  // The edge within the columns 0...width: what lies left of them becomes
  // upright at 0 (it still winds every pixel right of it), what lies right
  // of them upright at width (it winds none of them).
  void accumulateHeld(double x0, double y0, double x1, double y1, double width) {
    double cuts[2];
    int count = 0;
    if (x0 != x1) {
      for (const double edge : {0.0, width}) {
        const double t = (edge - x0) / (x1 - x0);
        if (t > 0 && t < 1) cuts[count++] = t;
      }
      if (count == 2 && cuts[0] > cuts[1]) std::swap(cuts[0], cuts[1]);
    }
    double startX = x0, startY = y0;
    for (int i = 0; i <= count; ++i) {
      const double t = i < count ? cuts[i] : 1;
      const double endX = i < count ? x0 + (x1 - x0) * t : x1;
      const double endY = i < count ? y0 + (y1 - y0) * t : y1;
      accumulate(std::clamp(startX, 0.0, width), startY, std::clamp(endX, 0.0, width), endY, width);
      startX = endX;
      startY = endY;
    }
  }
};

// What a rasterising pass works in.
struct Scratch {
  std::vector<float> sums;
  std::vector<std::uint64_t> marks;
  std::vector<std::pair<int, int>> marked;
  std::vector<std::uint8_t> values;
  bool inUse = false;
};

// A thread's scratch kept for its next path, listed so that it can be given
// back when drawing is over. `inUse` changes under the lock, so a release
// passes over a scratch that a pass is working in.
struct KeptScratch {
  Scratch scratch;
  std::mutex mutex;

  struct Registry {
    std::mutex mutex;
    std::vector<KeptScratch*> kept;
  };
  // Never destroyed: threads that end after the statics still leave the list.
  static Registry& registry() {
    static Registry* instance = new Registry;
    return *instance;
  }

  KeptScratch() {
    std::lock_guard lock(registry().mutex);
    registry().kept.push_back(this);
  }
  ~KeptScratch() {
    std::lock_guard lock(registry().mutex);
    std::erase(registry().kept, this);
  }

  // The scratch if no pass on this thread is in it, marked as in use.
  Scratch* claim() {
    std::lock_guard lock(mutex);
    if (scratch.inUse) return nullptr;
    scratch.inUse = true;
    return &scratch;
  }
  void unclaim() {
    std::lock_guard lock(mutex);
    scratch.inUse = false;
  }
  void release() {
    std::lock_guard lock(mutex);
    if (scratch.inUse) return;
    scratch = Scratch{};
  }
};

// The columns from `from` on in a row's marks: the first marked one, or
// the first unmarked one when `marked` is false; past `last` word, none.
int nextColumn(const std::uint64_t* line, int from, int last, bool marked) {
  int word = from >> 6;
  if (word > last) return (last + 1) * 64;
  std::uint64_t bits = (marked ? line[word] : ~line[word]) & (~std::uint64_t{0} << (from & 63));
  while (bits == 0) {
    if (++word > last) return (last + 1) * 64;
    bits = marked ? line[word] : ~line[word];
  }
  return word * 64 + __builtin_ctzll(bits);
}

std::uint8_t coverageValue(float sum, bool evenOdd) {
  double value = std::abs(double(sum));
  if (evenOdd) {
    // The remainder after whole windings in pairs: exact, as fmod's is.
    value -= 2 * std::floor(value * 0.5);
    if (value > 1) value = 2 - value;
  }
  return std::uint8_t(std::min(255, int(std::min(value, 1.0) * 256)));
}

}  // namespace

PathCoverage::PathCoverage(const QPainterPath& path) {
  m_evenOdd = path.fillRule() == Qt::OddEvenFill;
  const int count = path.elementCount();
  m_edges.reserve(std::size_t(count) + 8);
  // Text is made of many small subpaths, most of them flattened before in
  // the same place (the lines a keystroke left alone).
  constexpr int fewestKeptSubpaths = 16;
  int subpaths = 0;
  for (int i = 0; i < count && subpaths < fewestKeptSubpaths; ++i) {
    if (path.elementAt(i).type == QPainterPath::MoveToElement) ++subpaths;
  }
  const bool keep = count >= 64 && subpaths >= fewestKeptSubpaths;
  for (int from = 0; from < count;) {
    int to = from + 1;
    while (to < count && path.elementAt(to).type != QPainterPath::MoveToElement) ++to;
    if (keep) {
      addKeptSubpath(path, from, to);
    } else {
      addSubpath(path, from, to);
    }
    from = to;
  }
  if (m_extent.left <= m_extent.right) {
    m_bounds = QRect(QPoint(int(std::floor(m_extent.left)), int(std::floor(m_extent.top))),
                     QPoint(int(std::ceil(m_extent.right)), int(std::ceil(m_extent.bottom))));
  }
  // Two upright edges on whole columns, spanning the same whole rows the
  // bounds do, wind every pixel between them once and no other.
  if (m_edges.size() == 2) {
    const Edge& a = m_edges[0];
    const Edge& b = m_edges[1];
    const auto whole = [](double value) { return value == std::floor(value); };
    const double top = std::min(a.y0, a.y1), bottom = std::max(a.y0, a.y1);
    const double left = std::min(a.x0, b.x0), right = std::max(a.x0, b.x0);
    if (a.x0 == a.x1 && b.x0 == b.x1 && a.x0 != b.x0 && whole(a.x0) && whole(b.x0) && whole(top) &&
        whole(bottom) && std::min(b.y0, b.y1) == top && std::max(b.y0, b.y1) == bottom &&
        (a.y1 > a.y0) != (b.y1 > b.y0) &&
        m_bounds == QRect(QPoint(int(left), int(top)), QPoint(int(right), int(bottom)))) {
      m_wholePixels = QRect(QPoint(int(left), int(top)), QPoint(int(right) - 1, int(bottom) - 1));
    }
  }
}

void PathCoverage::addSubpath(const QPainterPath& path, int from, int to) {
  QPointF start, current;
  bool open = false;
  auto closeSubpath = [&] {
    if (open && current != start) addLine(current, start);
  };
  for (int i = from; i < to; ++i) {
    const QPainterPath::Element element = path.elementAt(i);
    switch (element.type) {
      case QPainterPath::MoveToElement: {
        closeSubpath();
        const QPointF point(element.x, element.y);
        open = finite(point);
        if (open) start = current = held(point);
        break;
      }
      case QPainterPath::LineToElement: {
        const QPointF point(element.x, element.y);
        if (!finite(point)) break;
        if (!open) {
          start = current = held(point);
          open = true;
          break;
        }
        const QPointF end = held(point);
        addLine(current, end);
        current = end;
        break;
      }
      case QPainterPath::CurveToElement: {
        if (i + 2 >= to) {
          i = to;
          break;
        }
        const QPainterPath::Element c2 = path.elementAt(i + 1);
        const QPainterPath::Element e = path.elementAt(i + 2);
        i += 2;
        const QPointF p1(element.x, element.y), p2(c2.x, c2.y), p3(e.x, e.y);
        if (!finite(p1) || !finite(p2) || !finite(p3)) break;
        if (!open) {
          start = current = held(p3);
          open = true;
          break;
        }
        const QPointF p0 = current;
        const QPointF end = held(p3);
        flattenCurve(p0, held(p1), held(p2), end);
        current = end;
        break;
      }
      case QPainterPath::CurveToDataElement:
        break;
    }
  }
  closeSubpath();
}

namespace {

// Subpaths' edges as flattened, for all paths and threads. Bounded: a
// drawing of much text flattens what it needs again.
struct KeptSubpath {
  std::vector<QPainterPath::Element> elements;
  std::vector<double> edges;  // x0, y0, x1, y1 each
  double left, top, right, bottom;
};

struct KeptSubpaths {
  std::mutex mutex;
  std::unordered_multimap<std::size_t, KeptSubpath> byHash;
  // Subpaths met once, by hash only: a subpath is kept when met again, so a
  // drawing made once pays for no more than the hash.
  std::unordered_set<std::size_t> seen;
};

KeptSubpaths& keptSubpaths() {
  static KeptSubpaths kept;
  return kept;
}

}  // namespace

void PathCoverage::addKeptSubpath(const QPainterPath& path, int from, int to) {
  std::size_t hash = 0;
  for (int i = from; i < to; ++i) {
    const QPainterPath::Element e = path.elementAt(i);
    hash = hash * 1000003u ^ std::hash<double>()(e.x) ^ (std::hash<double>()(e.y) << 1) ^
           std::size_t(e.type);
  }
  const auto same = [&](const KeptSubpath& kept) {
    if (kept.elements.size() != std::size_t(to - from)) return false;
    for (int i = from; i < to; ++i) {
      const QPainterPath::Element &a = kept.elements[std::size_t(i - from)], b = path.elementAt(i);
      if (a.type != b.type || a.x != b.x || a.y != b.y) return false;
    }
    return true;
  };
  KeptSubpaths& kept = keptSubpaths();
  bool firstSight = false;
  {
    std::lock_guard lock(kept.mutex);
    auto [first, last] = kept.byHash.equal_range(hash);
    for (auto it = first; it != last; ++it) {
      const KeptSubpath& found = it->second;
      if (!same(found)) continue;
      for (std::size_t i = 0; i + 3 < found.edges.size(); i += 4) {
        m_edges.push_back(
            Edge{found.edges[i], found.edges[i + 1], found.edges[i + 2], found.edges[i + 3]});
      }
      m_extent.left = std::min(m_extent.left, found.left);
      m_extent.top = std::min(m_extent.top, found.top);
      m_extent.right = std::max(m_extent.right, found.right);
      m_extent.bottom = std::max(m_extent.bottom, found.bottom);
      return;
    }
    constexpr std::size_t mostSeen = 65536;
    if (kept.seen.size() >= mostSeen) kept.seen.clear();
    firstSight = kept.seen.insert(hash).second;
  }
  if (firstSight) {
    addSubpath(path, from, to);
    return;
  }
  std::vector<QPainterPath::Element> elements;
  elements.reserve(std::size_t(to - from));
  for (int i = from; i < to; ++i) elements.push_back(path.elementAt(i));
  // Flattened on its own, then added as it came.
  PathCoverage own;
  own.addSubpath(path, from, to);
  KeptSubpath made{std::move(elements), {}, own.m_extent.left, own.m_extent.top,
                   own.m_extent.right, own.m_extent.bottom};
  made.edges.reserve(own.m_edges.size() * 4);
  for (const Edge& edge : own.m_edges) {
    made.edges.insert(made.edges.end(), {edge.x0, edge.y0, edge.x1, edge.y1});
    m_edges.push_back(edge);
  }
  m_extent.left = std::min(m_extent.left, own.m_extent.left);
  m_extent.top = std::min(m_extent.top, own.m_extent.top);
  m_extent.right = std::max(m_extent.right, own.m_extent.right);
  m_extent.bottom = std::max(m_extent.bottom, own.m_extent.bottom);
  std::lock_guard lock(kept.mutex);
  constexpr std::size_t mostKept = 8192;
  if (kept.byHash.size() >= mostKept) kept.byHash.clear();
  kept.byHash.emplace(hash, std::move(made));
}

void PathCoverage::flattenCurve(QPointF p0, QPointF p1, QPointF p2, QPointF p3) {
  struct Curve {
    QPointF p0, p1, p2, p3;
    int level;
  };
  // Halved until flat, the first half always worked first.
  Curve stack[deepestSplit + 1];
  int top = 0;
  stack[0] = {p0, p1, p2, p3, deepestSplit};
  QPointF previous = onGrid(p0);
  while (top >= 0) {
    Curve& c = stack[top];
    const double dx = c.p3.x() - c.p0.x(), dy = c.p3.y() - c.p0.y();
    double length = std::abs(dx) + std::abs(dy);
    double distance;
    if (length > 1) {
      distance = std::abs(dx * (c.p0.y() - c.p1.y()) - dy * (c.p0.x() - c.p1.x())) +
                 std::abs(dx * (c.p0.y() - c.p2.y()) - dy * (c.p0.x() - c.p2.x()));
    } else {
      distance = std::abs(c.p0.x() - c.p1.x()) + std::abs(c.p0.y() - c.p1.y()) +
                 std::abs(c.p0.x() - c.p2.x()) + std::abs(c.p0.y() - c.p2.y());
      length = 1;
    }
    if (distance < flatness * length || c.level == 0) {
      const QPointF end = onGrid(c.p3);
      addEdge(previous.x(), previous.y(), end.x(), end.y());
      previous = end;
      --top;
      continue;
    }
    const QPointF a = (c.p0 + c.p1) / 2, b = (c.p1 + c.p2) / 2, d = (c.p2 + c.p3) / 2;
    const QPointF e = (a + b) / 2, f = (b + d) / 2, middle = (e + f) / 2;
    const int level = c.level - 1;
    const Curve second{middle, f, d, c.p3, level};
    stack[top + 1] = {c.p0, a, e, middle, level};
    stack[top] = second;
    ++top;
  }
}

void PathCoverage::addLine(QPointF from, QPointF to) {
  from = onGrid(from);
  to = onGrid(to);
  addEdge(from.x(), from.y(), to.x(), to.y());
}

void PathCoverage::addEdge(double x0, double y0, double x1, double y1) {
  // A level edge winds no pixel, but it still bounds the path.
  if (y0 != y1) m_edges.push_back(Edge{x0, y0, x1, y1});
  m_extent.left = std::min({m_extent.left, x0, x1});
  m_extent.right = std::max({m_extent.right, x0, x1});
  m_extent.top = std::min({m_extent.top, y0, y1});
  m_extent.bottom = std::max({m_extent.bottom, y0, y1});
}

void PathCoverage::rasterize(const QRect& area, const CoverageRow& row, const FullRun* full) const {
  if (m_edges.empty()) return;
  if (!m_wholePixels.isNull()) {
    const QRect inside = area & m_wholePixels;
    if (inside.isEmpty()) return;
    const bool separate = full && inside.width() >= shortestSeparateRun;
    const std::vector<std::uint8_t> covered(separate ? 0 : std::size_t(inside.width()), 255);
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
      if (separate) {
        (*full)(y, inside.left(), inside.width());
      } else {
        row(y, inside.left(), inside.width(), covered.data());
      }
    }
    return;
  }
  const QRect work = area & m_bounds;
  if (work.isEmpty()) return;
  const int width = work.width();
  const int stride = width + 2;
  const double left = work.left();

  auto top = [&](std::uint32_t index) -> double {
    const Edge& edge = m_edges[index];
    return std::min(edge.y0, edge.y1);
  };
  // The edges by the row they start on, each row's in the order they came:
  // the bands take up edges row by row, so finer order is not needed.
  std::vector<std::uint32_t> order(m_edges.size());
  {
    const int firstRow = work.top();
    const int rows = work.height();
    std::vector<std::uint32_t> starts(std::size_t(rows) + 2, 0);
    auto rowOf = [&](std::uint32_t index) {
      const double y = std::floor(top(index)) - firstRow;
      return y < 0 ? 0 : y >= rows ? rows : int(y);
    };
    for (std::uint32_t i = 0; i < m_edges.size(); ++i) ++starts[std::size_t(rowOf(i)) + 1];
    for (std::size_t r = 1; r < starts.size(); ++r) starts[r] += starts[r - 1];
    for (std::uint32_t i = 0; i < m_edges.size(); ++i) order[starts[std::size_t(rowOf(i))]++] = i;
  }

  // The sums go back to zero as each row is read, so a thread keeps them
  // for its next path rather than clearing a new band each time; a path
  // rasterised from within a row's handling gets its own.
  thread_local KeptScratch kept;
  Scratch own;
  Scratch* claimed = kept.claim();
  Scratch& scratch = claimed ? *claimed : own;
  struct Release {
    KeptScratch* kept;
    ~Release() {
      if (kept) kept->unclaim();
    }
  } release{claimed ? &kept : nullptr};
  if (scratch.sums.size() < std::size_t(stride) * bandRows) {
    scratch.sums.resize(std::size_t(stride) * bandRows, 0.0f);
  }
  // Columns 0 to width, as the sums have them.
  const int words = (width + 1) / 64 + 1;
  constexpr std::pair<int, int> unmarked{std::numeric_limits<int>::max(), -1};
  if (scratch.marks.size() < std::size_t(words) * bandRows) {
    scratch.marks.resize(std::size_t(words) * bandRows, 0);
  }
  scratch.marked.assign(bandRows, unmarked);
  scratch.values.resize(static_cast<std::size_t>(width));
  std::vector<float>& sums = scratch.sums;
  std::vector<std::uint8_t>& values = scratch.values;
  std::vector<std::uint32_t> active;
  std::size_t next = 0;
  const int end = work.bottom() + 1;
  for (int bandTop = work.top(); bandTop < end; bandTop += bandRows) {
    const int bandBottom = std::min(bandTop + bandRows, end);
    while (next < order.size() && top(order[next]) < bandBottom) {
      active.push_back(order[next++]);
    }
    Band band{sums.data(), stride, bandTop, bandBottom};
    band.marks = scratch.marks.data();
    band.words = words;
    band.marked = scratch.marked.data();
    std::size_t kept = 0;
    for (const std::uint32_t index : active) {
      const Edge& edge = m_edges[index];
      if (std::max(edge.y0, edge.y1) <= bandTop) continue;
      active[kept++] = index;
      band.accumulateHeld(edge.x0 - left, edge.y0, edge.x1 - left, edge.y1, width);
    }
    active.resize(kept);

    for (int r = 0; r < bandBottom - bandTop; ++r) {
      std::pair<int, int>& range = scratch.marked[std::size_t(r)];
      if (range.second < 0) continue;
      std::uint64_t* marks = scratch.marks.data() + std::ptrdiff_t(r) * words;
      const int lastWord = range.second;
      float* line = sums.data() + std::ptrdiff_t(r) * stride;
      const int first = nextColumn(marks, range.first * 64, lastWord, true);
      std::uint8_t* out = values.data() - first;
      const int end = width;
      const int y = bandTop + r;
      // Where the values not yet handed on begin.
      int pending = first;
      auto handOn = [&](int until) {
        if (until > pending) row(y, work.left() + pending, until - pending, out + pending);
      };
      float sum = 0;
      int x = first;
      // Each run of marked columns in turn, left to right.
      const int none = (lastWord + 1) * 64;
      for (int from = first; from < none; from = nextColumn(marks, x, lastWord, true)) {
        const int to = nextColumn(marks, from, lastWord, false) - 1;
        // Between the edges nothing was added: the coverage holds.
        if (from > x && x < end) {
          const int gapEnd = std::min(from, end);
          const std::uint8_t value = coverageValue(sum, m_evenOdd);
          if (full && (value == 0 || value == 255) && gapEnd - x >= shortestSeparateRun) {
            handOn(x);
            if (value == 255) (*full)(y, work.left() + x, gapEnd - x);
            pending = gapEnd;
          } else {
            std::memset(out + x, value, std::size_t(gapEnd - x));
          }
        }
        for (int column = from; column <= to; ++column) {
          sum += line[column];
          line[column] = 0;
          if (column < end) out[column] = coverageValue(sum, m_evenOdd);
        }
        x = to + 1;
      }
      std::fill(marks + range.first, marks + lastWord + 1, 0);
      range = unmarked;
      handOn(std::min(x, end));
    }
  }
}

RecordedCoverage::RecordedCoverage(const PathCoverage& coverage, const QRect& area)
    : m_area(area & coverage.bounds()) {
  const CoverageRow row = [&](int y, int x, int count, const std::uint8_t* values) {
    m_runs.push_back({y, x, count, std::uint32_t(m_values.size())});
    m_values.insert(m_values.end(), values, values + count);
  };
  const FullRun full = [&](int y, int x, int count) { m_runs.push_back({y, x, count, whole}); };
  if (!m_area.isEmpty()) coverage.rasterize(m_area, row, &full);
  indexRows();
}

RecordedCoverage RecordedCoverage::inBands(const PathCoverage& coverage, const QRect& area) {
  RecordedCoverage result;
  result.m_area = area & coverage.bounds();
  const QRect& recorded = result.m_area;
  const int count = recorded.isEmpty() ? 0 : bandCount(recorded);
  if (count <= 1) return RecordedCoverage(coverage, area);
  std::vector<std::optional<RecordedCoverage>> bands(static_cast<std::size_t>(count));
  forEachBand(count, [&](int index) {
    bands[std::size_t(index)].emplace(coverage, band(recorded, index, count));
  });
  std::vector<const RecordedCoverage*> parts;
  for (const std::optional<RecordedCoverage>& part : bands) parts.push_back(&*part);
  std::size_t runs = 0, values = 0;
  for (const RecordedCoverage* part : parts) {
    runs += part->m_runs.size();
    values += part->m_values.size();
  }
  result.m_runs.reserve(runs);
  result.m_values.reserve(values);
  for (const RecordedCoverage* part : parts) {
    const auto shift = std::uint32_t(result.m_values.size());
    for (Run run : part->m_runs) {
      if (run.offset != whole) run.offset += shift;
      result.m_runs.push_back(run);
    }
    result.m_values.insert(result.m_values.end(), part->m_values.begin(), part->m_values.end());
  }
  result.indexRows();
  return result;
}

void RecordedCoverage::indexRows() {
  // Rows come from the top: each row's runs follow the row before's.
  m_rowStarts.resize(std::size_t(std::max(m_area.height(), 0)) + 1);
  std::size_t next = 0;
  for (std::size_t r = 0; r < m_rowStarts.size(); ++r) {
    while (next < m_runs.size() && m_runs[next].y < m_area.top() + int(r)) ++next;
    m_rowStarts[r] = std::uint32_t(next);
  }
}

std::size_t RecordedCoverage::bytes() const {
  return m_values.size() + m_runs.size() * sizeof(Run) + m_rowStarts.size() * sizeof(std::uint32_t);
}

void RecordedCoverage::replay(const QRect& part, const CoverageRow& row,
                              const FullRun& full) const {
  const QRect area = part & m_area;
  if (area.isEmpty()) return;
  const int left = area.left(), end = area.right() + 1;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    const std::size_t index = std::size_t(y - m_area.top());
    for (std::uint32_t i = m_rowStarts[index]; i < m_rowStarts[index + 1]; ++i) {
      const Run& run = m_runs[i];
      const int from = std::max(run.x, left), to = std::min(run.x + run.count, end);
      if (to <= from) continue;
      if (run.offset == whole) {
        full(y, from, to - from);
      } else {
        row(y, from, to - from, m_values.data() + run.offset + (from - run.x));
      }
    }
  }
}

void releaseKeptCoverageScratch() {
  std::lock_guard lock(KeptScratch::registry().mutex);
  for (KeptScratch* kept : KeptScratch::registry().kept) kept->release();
}

}  // namespace quillmark::raster
