#pragma once

// The swatch drawings the colour popover and the colour buttons share. Each
// draws into a rectangle of a painter whose y axis points up (as the images
// made by `swatchImage` are set up), so the None swatch's red diagonal rises
// to the right.

#include "app/chrome/ControlImage.h"
#include "app/model/AnnotationColorPreset.h"
#include "app/model/Ink.h"

#include <functional>

class QPainter;
class QRectF;

namespace quillmark::ColorSwatches {

void drawSpectrumSwatch(QPainter& painter, bool selected, const QRectF& rect);
void drawNoneSwatch(QPainter& painter, bool selected, const QRectF& rect, double size);
void drawBorderSwatch(QPainter& painter, bool circular, const QRectF& rect, double size,
                      const Ink& color);
void drawColorSwatch(QPainter& painter, const QRectF& rect, double size, const Ink& color);
void drawPresetSwatch(QPainter& painter, AnnotationColorPreset preset, bool selected,
                      const QRectF& rect);

// An image of `size` points whose drawing runs at every draw (dynamic colours
// follow the appearance) in y-up coordinates over the image's bounds.
ControlImage swatchImage(QSizeF size, std::function<void(QPainter&, const QRectF&)> drawing);

// The checkerboard under translucent colours: cells of `cell` points from the
// origin, `count` along each side, white 0.9 where row + column is even and
// white 0.68 elsewhere.
void fillCheckerboard(QPainter& painter, double cell, int count);

}  // namespace quillmark::ColorSwatches
