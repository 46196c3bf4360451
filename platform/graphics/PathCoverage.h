#pragma once

// Antialiased coverage of filled paths, worked out here rather than by
// QPainter. Qt's rasteriser grows slower than linearly with the height of a
// shape whose edges are not upright (a tall slanted band costs milliseconds
// however narrow it is), and the backdrops, shadows and strokes are made of
// such shapes. This one accumulates the signed area every edge leaves in
// each pixel and sums it along the rows, which gives the exact area covered
// under either fill rule, at a cost in proportion to the edges' length and
// the pixels between them. Not for use outside platform/graphics.

#include <QPointF>
#include <QRect>

#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

class QPainterPath;

namespace quillmark::raster {

// One row of coverage: `count` values (0...255) from column `x` of row `y`,
// in the raster space the path was given in. Columns outside the run are 0.
using CoverageRow = std::function<void(int y, int x, int count, const std::uint8_t* values)>;
// `count` pixels from column `x` of row `y` that the path covers whole.
using FullRun = std::function<void(int y, int x, int count)>;

class PathCoverage {
 public:
  // Every subpath is closed, as filling closes it. Points that are not
  // finite are left out, as Qt leaves them out.
  explicit PathCoverage(const QPainterPath& path);

  // The pixels the path can touch, bounding its edges; empty for no area.
  const QRect& bounds() const { return m_bounds; }
  // How many edges wind pixels: what rasterising costs beyond the pixels.
  std::size_t edgeCount() const { return m_edges.size(); }

  // The coverage within `area`, row by row from the top, each row's run
  // held to the columns where the path has any, as Qt's rasteriser gives
  // it: the covered fraction f of a pixel becomes min(255, ⌊256·f⌋).
  // Given `full`, long runs inside the path go to it instead, and long runs
  // outside it (between subpaths, or in a hole) go nowhere: a row then comes
  // in several pieces, left to right.
  void rasterize(const QRect& area, const CoverageRow& row, const FullRun* full = nullptr) const;

 private:
  PathCoverage() = default;

  struct Edge {
    double x0, y0, x1, y1;
  };

  void addLine(QPointF from, QPointF to);
  // The edges of elements [from, to) of `path`, one subpath beginning with
  // its move, closed as filling closes it.
  void addSubpath(const QPainterPath& path, int from, int to);
  // The same through the edges kept for subpaths met before.
  void addKeptSubpath(const QPainterPath& path, int from, int to);
  void addEdge(double x0, double y0, double x1, double y1);
  void flattenCurve(QPointF p0, QPointF p1, QPointF p2, QPointF p3);

  std::vector<Edge> m_edges;
  // How far the edges reach, while they are added; the pixels about it
  // are the bounds.
  struct Extent {
    double left = std::numeric_limits<double>::infinity();
    double top = std::numeric_limits<double>::infinity();
    double right = -std::numeric_limits<double>::infinity();
    double bottom = -std::numeric_limits<double>::infinity();
  } m_extent;
  QRect m_bounds;
  // The pixels covered whole when the path is an upright rectangle on
  // pixel edges, which covers nothing else; null otherwise.
  QRect m_wholePixels;
  bool m_evenOdd = false;
};

// What rasterising a path hands on, kept to be handed on again: a drawing
// fills the same outline over and over (a shadow layer's silhouette and
// knock-out, a glow's passes), and going over what was kept costs far less
// than rasterising again.
class RecordedCoverage {
 public:
  // `coverage` rasterised over `area`, long runs inside the path whole.
  RecordedCoverage(const PathCoverage& coverage, const QRect& area);
  // The same record, its bands of rows rasterised on several cores: rows
  // are summed apart, so the record is the one made in a single pass.
  static RecordedCoverage inBands(const PathCoverage& coverage, const QRect& area);

  const QRect& area() const { return m_area; }
  std::size_t bytes() const;

  // What was recorded within `part`, handed on as `PathCoverage::rasterize`
  // hands it on, runs cut at the part's sides. (Rasterising the part alone
  // sums its rows from its own left side, and may differ by 1 here and
  // there.)
  void replay(const QRect& part, const CoverageRow& row, const FullRun& full) const;

 private:
  RecordedCoverage() = default;
  // Row starts for the runs as recorded, row by row from the top.
  void indexRows();

  struct Run {
    int y;
    int x;
    int count;
    // Where the run's values begin, or `whole`.
    std::uint32_t offset;
  };
  static constexpr std::uint32_t whole = ~std::uint32_t{0};

  QRect m_area;
  std::vector<Run> m_runs;
  // Each row's first run, and one past the last row's last.
  std::vector<std::uint32_t> m_rowStarts;
  std::vector<std::uint8_t> m_values;
};

// Gives back the scratch memory each thread keeps for its next path, except
// where a path is being rasterised now. Any thread.
void releaseKeptCoverageScratch();

}  // namespace quillmark::raster
