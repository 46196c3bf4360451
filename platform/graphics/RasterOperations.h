#pragma once

// Pixel work behind the graphics context: rectangles in raster space (the
// bitmap's rows, origin top left), clip masks, shadows. Not for use outside
// platform/graphics.

#include "platform/graphics/DrawingTypes.h"

#include <QPainter>

#include <optional>

class QImage;
class QPainterPath;
class QPoint;
class QRect;
class QRectF;
class QSize;
class QTransform;

namespace quillmark {

struct Color;
struct Rect;

namespace raster {

QPainter::CompositionMode compositionMode(BlendMode mode);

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

// Each coverage value of `mask` multiplied by that of `other`, whose top-left
// pixel lies at `otherOffset` in `mask`'s pixels (outside `other` is 0).
void multiplyCoverage(QImage& mask, const QImage& other, const QPoint& otherOffset);

// target = target + (source − target) × coverage, per channel, over `source`
// placed at `targetOffset` in `target`; the coverage is read from `mask` at
// `maskOffset` onwards.
void blendThroughMask(QImage& target, const QPoint& targetOffset, const QImage& source,
                      const QImage& mask, const QPoint& maskOffset);

// The shadow's pixels: `color` at the coverage of `alpha`, premultiplied.
QImage tintedCoverage(const QImage& alpha, const Color& color);

}  // namespace raster

}  // namespace quillmark
