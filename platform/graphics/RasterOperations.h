#pragma once

// Pixel work behind the graphics context: rectangles in raster space (the
// bitmap's rows, origin top left), clip masks, shadows. Not for use outside
// platform/graphics.

#include "platform/graphics/DrawingTypes.h"

#include <QImage>
#include <QPainter>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

class QColor;
class QPainterPath;
class QPoint;
class QRect;
class QRectF;
class QSize;
class QTransform;

namespace quillmark {

class BlurredCoverage;
struct Color;
struct Rect;

namespace raster {

// What a clip mask holds, square by square: drawing skips the squares it
// hides and paints straight into those it leaves whole.
struct CoverageTiles {
  static constexpr int size = 32;
  enum Kind : std::uint8_t { empty = 0, full = 1, partial = 2 };

  static CoverageTiles of(const QImage& mask);

  int columns = 0;
  int rows = 0;
  std::vector<std::uint8_t> kinds;

  Kind at(int column, int row) const { return Kind(kinds[std::size_t(row) * columns + column]); }
};

// A clip mask with its tiles, its top-left pixel at `origin` in root raster space.
struct MaskView {
  const QImage* mask = nullptr;
  const CoverageTiles* tiles = nullptr;
  QPoint origin;
};

// The parts of `area` (root raster space, inside the mask's bounds) that the
// mask leaves whole, and rectangles holding the rest of what it lets through.
struct MaskSplit {
  std::vector<QRect> whole;
  std::vector<QRect> partial;
};
MaskSplit splitByMask(const QRect& area, const MaskView& mask);

// A large rectangle inside `area` (root raster space) that the mask hides
// wholly, found about the middle of the area: the inside of a frame that
// only its surroundings are drawn around. Empty when there is none.
QRect hiddenMiddle(const MaskView& mask, const QRect& area);

// The parts of `area` about `hole` (inside it): the rows above and below,
// and the columns left and right of it beside it. Any may be empty.
std::array<QRect, 4> aroundHole(const QRect& area, const QRect& hole);

// Where the run of `value` from `from` ends, before `count`.
int endOfRun(std::uint8_t value, const std::uint8_t* values, int from, int count);
// The same for full (255) values.
int endOfFullRun(const std::uint8_t* values, int from, int count);

// Each coverage value of `mask` multiplied by that of `other`, whose top-left
// pixel lies at `otherOffset` in `mask`'s pixels (outside `other` is 0).
void multiplyCoverage(QImage& mask, const MaskView& other, const QPoint& otherOffset);

QPainter::CompositionMode compositionMode(BlendMode mode);
// Whether a transparent source pixel leaves the destination as it was.
bool keepsDestinationUnderTransparency(QPainter::CompositionMode mode);
// Whether a transparent destination pixel stays transparent whatever the source.
bool leavesClearDestinationClear(QPainter::CompositionMode mode);

// The whole pixels a rectangle touches; empty for an empty or non-finite
// one. Edges far outside any bitmap are held at ±2^28.
QRect coveringRect(const QRectF& rect);

// The rectangle a path outlines when it is one axis-aligned rectangle with
// whole-pixel edges; clipping to it needs no mask.
std::optional<QRect> wholePixelRectangle(const QPainterPath& path);

// Maps an image's pixels (row 0 at the top) into `rect` of a y-up user space,
// so the image stands upright there.
QTransform imageToUser(const Rect& rect, const QSize& imageSize);

// An 8-bit coverage plane: the alpha of an image with an alpha channel, the
// grey level of one without.
QImage coverageOf(const QImage& image);

// target = target + (source − target) × coverage, per channel, over `source`
// placed at `targetOffset` in `target`; the coverage is read from `mask` at
// `maskOffset` onwards.
void blendThroughMask(QImage& target, const QPoint& targetOffset, const QImage& source,
                      const QImage& mask, const QPoint& maskOffset);
// The same with the roles turned: `target` holds what was drawn over the
// pixels `before` (placed at `targetOffset`) had, and keeps it by the coverage.
void mixThroughMask(QImage& target, const QPoint& targetOffset, const QImage& before,
                    const QImage& mask, const QPoint& maskOffset);

// The shadow's pixels: `color` at the coverage of `alpha`, premultiplied.
QImage tintedCoverage(const QImage& alpha, const Color& color);
// The same over `area` (root raster space, inside the coverage's area).
QImage tintedCoverage(const BlurredCoverage& coverage, const QRect& area, const Color& color);

// The least coverage at which the shadow's pixels in `color` are not
// wholly transparent (256 when none is).
int leastVisibleCoverage(const Color& color);

// Whether compositeCoverage does `mode` itself.
bool compositesCoverage(QPainter::CompositionMode mode);

// What the target holds under an area about to be drawn.
enum class Underneath : std::uint8_t {
  // Pixels that must be read and composited with.
  pixels = 0,
  // Nothing yet (whatever its memory holds): source-over without a mask
  // then writes the source as it is, over every pixel of the area.
  nothing = 1,
};

// `color` at each coverage value composited in `mode` onto `target` (whose
// pixel 0, 0 lies at `targetOrigin` in root raster space) over `area`,
// through the clip mask when there is one: what drawing the tinted coverage
// with QPainter and blending it through the mask leaves, pixel for pixel.
void compositeCoverage(QImage& target, const QPoint& targetOrigin, const QRect& area,
                       const BlurredCoverage& coverage, const Color& color,
                       QPainter::CompositionMode mode, const MaskView& mask,
                       Underneath underneath = Underneath::pixels);

// One premultiplied colour painted through rows of coverage in one of the
// modes it does itself, as QPainter paints a solid colour through the spans
// of its rasteriser: the colour scaled by the coverage, then composited.
class SolidFill {
 public:
  static bool does(QPainter::CompositionMode mode);

  SolidFill(std::uint32_t premultipliedColor, QPainter::CompositionMode mode);

  // `count` pixels of `target` through `coverage` (none: whole), and
  // through `mask` too when there is one.
  void paint(std::uint32_t* target, const std::uint8_t* coverage, const std::uint8_t* mask,
             int count) const;

 private:
  using Operation = std::uint32_t (*)(std::uint32_t source, std::uint32_t destination);

  std::uint32_t m_scaled[256];
  Operation m_operation;
  bool m_opaqueOver;
  // Destination-out of an opaque colour: a whole run leaves nothing.
  bool m_opaqueOut;
};

// Whether compositeImage does `mode` itself.
bool compositesImage(QPainter::CompositionMode mode);

// The pixels of `source` (premultiplied ARGB32, its pixel 0, 0 at
// `sourceOrigin` in root raster space) composited one on one in `mode` at
// `opacity` onto `target` (pixel 0, 0 at `targetOrigin`) over `area`, through
// the clip mask when there is one: what QPainter's drawImage at a whole-pixel
// position leaves. `area` lies inside both images and the mask's bounds.
void compositeImage(QImage& target, const QPoint& targetOrigin, const QRect& area,
                    const QImage& source, const QPoint& sourceOrigin,
                    QPainter::CompositionMode mode, double opacity, const MaskView& mask);

// Several images composited as compositeImage does, one after another in
// order, each over its own area (inside both images and the mask's bounds).
struct ImageLayer {
  const QImage* pixels;
  QPoint origin;
  QRect area;
};
void compositeImages(QImage& target, const QPoint& targetOrigin, std::span<const ImageLayer> layers,
                     QPainter::CompositionMode mode, double opacity, const MaskView& mask);

// `count` source pixels composited in `mode` (one compositeImage does)
// onto `target`, each at its weight (0...255) when weights are given.
void compositePixels(std::uint32_t* target, const std::uint32_t* source,
                     const std::uint8_t* weights, int count, QPainter::CompositionMode mode);

// The alpha of `count` premultiplied pixels scaled by `alpha` (0...255),
// rounded, into `out`.
void scaledAlpha(const std::uint32_t* pixels, int count, std::uint32_t alpha, std::uint8_t* out);

// The colour QPainter paints for `color` at `opacity`: premultiplied, its
// alpha scaled by the opacity in 256ths.
std::uint32_t premultipliedSolid(const QColor& color, double opacity);
// The same for `count` colours (16 bits a channel, unpremultiplied) at
// `alpha256` / 256 of their alpha: a gradient's table.
void premultipliedAtOpacity(const QRgba64* colors, int count, int alpha256, std::uint32_t* out);
// How many of a gradient table's entries, from each end, share the alpha
// of the end entry.
struct AlikeEnds {
  int first = 1;
  int last = 1;
};
AlikeEnds alikeAlphaEnds(const std::uint32_t* table, int tableSize);
// Destination-in by a gradient along a row: each of the `count` pixels kept
// by the alpha of the table's colour at its place, which starts at `place`
// and moves by `step` a pixel (16.16 fixed point, held to the table's ends).
// `ends` says how far the table's end alphas reach into it.
void keepByGradient(std::uint32_t* target, int count, const std::uint32_t* table, int tableSize,
                    std::int64_t place, std::int64_t step, const AlikeEnds& ends);

// A transparent premultiplied ARGB32 (or Alpha8) image whose pages are
// zeroed by the system on first use rather than written now: a large layer
// costs only what is drawn in it.
QImage transparentImage(const QSize& size, QImage::Format format);
// The same for layers and planes that live only while drawing: their memory
// comes from what this thread released lately, cleared. Given `cleared`,
// memory had before is left as it was, for the caller to clear what it
// uses, and `cleared` tells whether it is clear all the same.
QImage scratchImage(const QSize& size, QImage::Format format, bool* cleared = nullptr);
// Gives back to the system the released memory that every thread keeps for
// its next layers and bitmaps. For when drawing is over for a while (the last
// editor closed); bitmaps still in use are not touched. Any thread.
void releaseKeptMemory();
// Bytes of released memory kept for later drawing, on all threads.
std::size_t keptMemoryBytes();

}  // namespace raster

}  // namespace quillmark
