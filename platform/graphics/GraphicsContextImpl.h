#pragma once

// The state behind GraphicsContext, shared by its source files.

#include "platform/geometry/AffineTransform.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/DrawingTypes.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Path.h"
#include "platform/graphics/PathCoverage.h"
#include "platform/graphics/RasterOperations.h"
#include "platform/graphics/Shadow.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRect>
#include <QTransform>

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace quillmark {

struct Gradient;

// The area drawing may touch, in root raster space (the bitmap's rows).
struct ClipState {
  QRect bounds;
  // Coverage over `bounds` (Alpha8), or none when all of `bounds` is inside.
  std::shared_ptr<const QImage> mask;
  // What the mask holds, tile by tile; present with it.
  std::shared_ptr<const raster::CoverageTiles> tiles;

  raster::MaskView maskView() const { return {mask.get(), tiles.get(), bounds.topLeft()}; }
  void setMask(QImage coverage);
};

struct GraphicsState {
  AffineTransform transform;
  ClipState clip;
  Color fillColor = Color::black;
  Color strokeColor = Color::black;
  double lineWidth = 1;
  LineCap lineCap = LineCap::butt;
  LineJoin lineJoin = LineJoin::miter;
  double miterLimit = 10;
  double dashPhase = 0;
  std::vector<double> dashLengths;
  double alpha = 1;
  BlendMode blendMode = BlendMode::normal;
  std::optional<Shadow> shadow;
  InterpolationQuality interpolation = InterpolationQuality::standard;
  bool antialias = true;

  // Alpha, blend mode and shadow start afresh, as inside a new layer.
  void startLayer();
};

// Pixels drawing lands in: the bitmap itself or an open transparency layer,
// placed at `origin` in root raster space.
struct Surface {
  QImage image;
  QPoint origin;
  // Root raster pixels drawing may have changed: beyond them a layer is
  // still transparent.
  QRect drawn;
  // Root raster pixels known to be clear or drawn: a layer's memory is
  // cleared as drawing first reaches it, not all at once.
  QRect cleared;

  // Before drawing over `area` (inside the image): clears what of it was
  // not yet cleared, and counts it as drawn.
  void willDraw(const QRect& area);
  // The same before writing every pixel of `area` whatever was there: only
  // what lies beside it in the cleared bounds is cleared.
  void willCover(const QRect& area);

 private:
  void prepare(const QRect& area, const QRect& covered);
};

struct TransparencyLayer {
  Surface surface;
  GraphicsState stateAtBegin;
  std::size_t savedDepth = 0;
};

// How one drawing meets the pixels under it.
struct Compositing {
  QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver;
  double opacity = 1;
  bool antialias = true;
  bool smooth = true;
  std::optional<Shadow> shadow;
};

// Paints in root raster coordinates: the painter's transform already maps
// them onto the surface being drawn.
using Painting = std::function<void(QPainter&)>;

// A clip made from a path, kept so that the same clip made again over the
// same clip (a renderer clips to one outline in several passes) costs nothing.
struct ClipCacheEntry {
  QPainterPath path;
  bool antialias = true;
  ClipState before;
  ClipState after;
};

struct GraphicsContext::Impl {
  // The bitmap itself, at the origin.
  Surface base;
  // The bitmap's size, which device space spans. A context drawing one of
  // another's layers has no bitmap of its own but spans the other's.
  QSize size;
  // Called once, before the bitmap itself is first drawn on: a context
  // drawing beside others waits there for those it must follow.
  std::function<void()> beforeDrawing;
  GraphicsState state;
  std::vector<GraphicsState> saved;
  std::vector<TransparencyLayer> layers;
  // Device space (y up), as Core Graphics keeps it.
  Path devicePath;
  // The latest path clips, newest last.
  std::vector<ClipCacheEntry> clipCache;
  // The coverage of the latest small fills, newest last.
  struct CoverageCacheEntry {
    QPainterPath path;
    std::shared_ptr<const raster::RecordedCoverage> coverage;
  };
  std::vector<CoverageCacheEntry> coverageCache;
  // The latest strokes' outlines: a renderer strokes the same outline for
  // a silhouette, a knock-out and the drawing itself, and Qt's stroker
  // costs as much as rasterising the result.
  struct StrokeCacheEntry {
    QPainterPath path;
    double width;
    LineCap cap;
    LineJoin join;
    double miterLimit;
    double threshold;
    QPainterPath outline;
  };
  mutable std::vector<StrokeCacheEntry> strokeCache;

  Surface& surface();
  // A context that draws nothing of its own yet, standing as this one does:
  // its size, its state and what it keeps of its latest clips and fills.
  std::unique_ptr<Impl> alike() const;
  QTransform deviceToRaster() const;
  QTransform userToRaster() const;
  Compositing compositing() const;
  // The subpaths of a user-space path that can change a pixel drawing may
  // touch now, each reaching `userMargin` beyond its outline (a stroke's
  // half width and joins) and, with a shadow, as far as the shadow casts.
  // A closed subpath wholly beyond leaves every such pixel as it was, so
  // under a blend mode that keeps what nothing covers it is left out: a long
  // text's lines below the canvas cost nothing. The path itself when nothing
  // is left out.
  QPainterPath reachablePart(const QPainterPath& userPath, double userMargin) const;

  // Paints through the clip, the blend mode and the shadow. `rasterBounds`
  // holds everything `paint` may touch, in root raster space.
  void render(const QRectF& rasterBounds, const Painting& paint, const Compositing& how);
  // Paints the alpha of a drawing's shape into `plane` (Alpha8), the shape
  // moved by `shift` pixels; for the drawings made here without QPainter.
  using ShapeCoverage = std::function<void(QImage& plane, const QPointF& shift)>;
  void renderShadow(const QRectF& rasterBounds, const Painting& paint, const Compositing& how,
                    const QRect& clipArea, const ShapeCoverage* shape = nullptr);

  // A layer over the clip, limited to `limit` (root raster space).
  void beginLayer(const QRect& limit);
  // The layer that would begin now, not yet open.
  TransparencyLayer makeLayer(const QRect& limit) const;
  // The innermost layer taken off, the state as it began put back; its
  // pixels, not yet composited.
  Surface closeLayer();
  // A layer's pixels, done, composited into the surface under it as the
  // state now stands.
  void compositeLayer(Surface& layer);
  // Several, one after another as compositeLayer puts each in.
  void compositeLayers(std::span<TransparencyLayer> layers);
  void intersectClip(const QPainterPath& rasterPath);
  void intersectClipMask(const QRect& area, QImage mask);

  // A path mapped into root raster space in double precision, its points
  // held within ±2^22 pixels: Qt drops coordinates beyond 1e128 and its
  // rasteriser works in 26.6 fixed point, so a far point (an "infinite"
  // rectangle) would otherwise vanish or wrap.
  QPainterPath rasterPath(const Path& path, const AffineTransform& toDevice, FillRule rule) const;
  // The stroke of a user-space path with the current line style, as an
  // outline to fill (winding), in user space.
  QPainterPath strokeOutline(const QPainterPath& userPath) const;
  // Paths in raster space filled with their colours, one after the other,
  // rasterised here rather than by QPainter. False when that is left to
  // QPainter (no antialiasing, a shadow to cast, a mode done there), and
  // then nothing was drawn.
  struct SolidPiece {
    const QPainterPath* path;
    QColor color;
  };
  bool fillDirectly(std::span<const SolidPiece> pieces, const Compositing& how);
  // The coverage over `area` handed on row by row where the clip lets any
  // through: with the clip's own values where they are partial, none where
  // the clip lets all through. Runs the path covers whole come without
  // values.
  using ClippedRow = std::function<void(int y, int x, int count, const std::uint8_t* values,
                                        const std::uint8_t* maskValues)>;
  static void rasterizeThroughClip(const raster::PathCoverage& coverage, const QRect& area,
                                   const raster::MaskView& mask, const ClippedRow& row);
  // The same from any source of coverage: it hands on `area`, row by row,
  // the runs covered whole to `full`.
  using Rasterizing = std::function<void(const QRect& area, const raster::CoverageRow& row,
                                         const raster::FullRun& full)>;
  static void rasterizeThroughClip(const Rasterizing& rasterize, const QRect& area,
                                   const raster::MaskView& mask, const ClippedRow& row);
  // The coverage of a path filled lately, kept by what it was filled with.
  std::shared_ptr<const raster::RecordedCoverage> recordedCoverage(const QPainterPath& path) const;
  void keepCoverage(const QPainterPath& path,
                    std::shared_ptr<const raster::RecordedCoverage> coverage);
  // The alpha the pieces paint at `opacity`, moved by `shift`, over `plane`.
  static void paintShapeAlpha(QImage& plane, const QPointF& shift,
                              std::span<const SolidPiece> pieces, double opacity);
  // Where a run of pixels lies in a gradient's table of colours (16.16
  // fixed point, rounded by the half): from `first` by `step` a pixel, or
  // listed a pixel in the places given.
  struct GradientRun {
    std::int64_t first = 0;
    std::int64_t step = 0;
    bool listed = false;
  };
  // The run of `count` pixels of row `y` from `x`.
  using GradientPlaces = std::function<GradientRun(int y, int x, int count, std::int64_t* places)>;
  // `rasterArea` filled with the gradient's colours at the places given,
  // padded beyond the ends.
  void fillGradient(const QPainterPath& rasterArea, const Gradient& gradient,
                    const Compositing& how, const GradientPlaces& places);
  // `rasterArea` filled with the linear gradient from `start` to `end`
  // (user space, which `fromRaster` maps raster space to).
  void fillLinearGradient(const QPainterPath& rasterArea, const Gradient& gradient, QPointF start,
                          QPointF end, const QTransform& fromRaster, const Compositing& how);
  // The same for the radial gradient between two circles about `center`.
  void fillConcentricGradient(const QPainterPath& rasterArea, const Gradient& gradient,
                              QPointF center, double startRadius, double endRadius,
                              const QTransform& fromRaster, const Compositing& how);
  // `pixels` (premultiplied, its pixel 0, 0 at `origin` in root raster
  // space) composited one on one over `part`, with the shadow `paint`
  // casts, without QPainter. False when the mode is left to QPainter, and
  // then nothing was drawn.
  bool compositeDirectly(const QRect& part, const QImage& pixels, const QPoint& origin,
                         const Painting& paint, const Compositing& how);
  // One drawing (one shadow): `fill` filled in raster space, then `stroke`
  // (user space) stroked with the current line style, when given.
  void drawGeometry(const QPainterPath* fill, const QPainterPath* stroke);
};

}  // namespace quillmark
