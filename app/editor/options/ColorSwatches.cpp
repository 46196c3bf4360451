/*
 * Paints each swatch as plain paths inside the rectangle it is given. A selected swatch is drawn
 * smaller, which leaves room for an accent ring around it, and translucent colours in the colour
 * and border swatches get a checkerboard beneath them. Turning one of these drawings into a button
 * image goes through a wrapper that flips the painter, so the drawing code itself works with y
 * pointing up.
 */
#include "app/editor/options/ColorSwatches.h"

#include "app/chrome/ChromeDrawing.h"
#include "app/chrome/EditorPalette.h"
#include "platform/appearance/SystemColors.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace quillmark::ColorSwatches {

namespace {

QColor gray(double alpha) {
  return QColor::fromRgbF(0.5, 0.5, 0.5, float(alpha));
}

// With a 1.5 inset and a pen 2 wide, the ring covers 0.5 to 2.5 points from the edge. A selected
// swatch starts at 5, so a clear gap of 2.5 remains between them.
void drawAccentRing(QPainter& painter, const QRectF& rect) {
  QPainterPath ring;
  ring.addEllipse(rect.adjusted(1.5, 1.5, -1.5, -1.5));
  painter.strokePath(ring, QPen(EditorPalette::accent().resolved(), 2));
}

QRectF insetFor(const QRectF& rect, bool selected) {
  const double inset = selected ? 5 : 2;
  return rect.adjusted(inset, inset, -inset, -inset);
}

QPen roundPen(const QColor& color, double width) {
  QPen pen(color, width);
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  pen.setMiterLimit(10);
  return pen;
}

}  // namespace

// Starts at the painter's origin and knows nothing of the swatch's shape, so callers set a clip
// first and restore it afterwards.
void fillCheckerboard(QPainter& painter, double cell, int count) {
  for (int row = 0; row < count; ++row) {
    for (int column = 0; column < count; ++column) {
      const double white = (row + column) % 2 == 0 ? 0.9 : 0.68;
      painter.fillRect(QRectF(column * cell, row * cell, cell, cell),
                       QColor::fromRgbF(float(white), float(white), float(white)));
    }
  }
}

void drawSpectrumSwatch(QPainter& painter, bool selected, const QRectF& rect) {
  const QRectF circle = insetFor(rect, selected);
  QPainterPath oval;
  oval.addEllipse(circle);
  painter.save();
  painter.setClipPath(oval, Qt::IntersectClip);
  const QPointF center = circle.center();
  // The full width, twice the circle's real radius: the slices reach well past the rim, and the
  // clip gives the smooth round edge.
  const double radius = circle.width();
  for (int i = 0; i < 180; ++i) {
    QPainterPath slice;
    // Slices start every 2 degrees but span 3, so each overlaps the next and no antialiased seam
    // shows between them. The hue follows the angle: slice 45 starts at 90 degrees with hue 0.25.
    slice.moveTo(center);
    slice.arcTo(QRectF(center.x() - radius, center.y() - radius, 2 * radius, 2 * radius), i * 2.0,
                3.0);
    slice.closeSubpath();
    painter.fillPath(slice, QColor::fromHsvF(float(i / 180.0), 0.85f, 1.0f));
  }
  // White fades from opaque in the centre to transparent at the rim, so saturation grows outwards.
  QRadialGradient white(center, circle.width() / 2);
  white.setColorAt(0, QColor(255, 255, 255, 255));
  white.setColorAt(1, QColor(255, 255, 255, 0));
  painter.fillPath(oval, white);
  // The clip is lifted before the outline is stroked, otherwise the outer half of that line would
  // be cut off.
  painter.restore();
  painter.strokePath(oval, QPen(gray(0.45), 0.75));
  if (selected) drawAccentRing(painter, rect);
}

void drawNoneSwatch(QPainter& painter, bool selected, const QRectF& rect, double size) {
  const QRectF square = insetFor(rect, selected);
  painter.fillRect(square, SystemColors::controlBackground().resolved());
  painter.strokePath(
      [&] {
        QPainterPath path;
        path.addRect(square);
        return path;
      }(),
      QPen(gray(0.5), 1));
  QPen red(QColor::fromRgbF(1, 0.231f, 0.188f), size > 30 ? 2 : 1.5);
  // This pen stays on the painter after the call; the save and restore in the image wrapper keep
  // it from leaking out.
  painter.setPen(red);
  // (minX, minY) to (maxX, maxY) with y up: bottom left to top right.
  painter.drawLine(QPointF(square.left(), square.top()), QPointF(square.right(), square.bottom()));
  if (selected) drawAccentRing(painter, rect);
}

void drawBorderSwatch(QPainter& painter, bool circular, const QRectF& rect, double size,
                      const Ink& color) {
  const double width = 0.12 * size;
  const double inset = width / 2 + 1;
  const QRectF box = rect.adjusted(inset, inset, -inset, -inset);
  QPainterPath shape;
  if (circular) {
    shape.addEllipse(box);
  } else {
    shape = chrome::roundedRect(box, 0.13 * size);
  }
  if (color.a < 1) {
    // Converts the outline into the area the line will cover, so the checkerboard shows only under
    // the line and not in the hollow middle.
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    stroker.setMiterLimit(10);
    painter.save();
    painter.setClipPath(stroker.createStroke(shape), Qt::IntersectClip);
    // Six cells to a side, but none smaller than 2 points. Size 9 gives cells of 2 and a count of
    // 5, which covers 10 points.
    const double cell = std::max(size / 6, 2.0);
    fillCheckerboard(painter, cell, int(std::ceil(size / cell)));
    painter.restore();
  }
  painter.strokePath(shape, roundPen(color.color(), width));
}

void drawColorSwatch(QPainter& painter, const QRectF& rect, double size, const Ink& color) {
  const QPainterPath shape = chrome::roundedRect(rect.adjusted(1, 1, -1, -1), 0.16 * size);
  if (color.a < 1) {
    painter.save();
    painter.setClipPath(shape, Qt::IntersectClip);
    // The count is rounded up so the cells reach the far edge: size 28 gives 5 cells, or 30
    // points, and the clip trims the excess.
    fillCheckerboard(painter, 6, int(std::ceil(size / 6)));
    painter.restore();
  }
  painter.fillPath(shape, color.color());
  painter.strokePath(shape, QPen(gray(0.5), 1));
}

void drawPresetSwatch(QPainter& painter, AnnotationColorPreset preset, bool selected,
                      const QRectF& rect) {
  QPainterPath oval;
  oval.addEllipse(insetFor(rect, selected));
  painter.fillPath(oval, ink(preset).color());
  painter.strokePath(oval, QPen(gray(0.5), 0.75));
  if (selected) drawAccentRing(painter, rect);
}

ControlImage swatchImage(QSizeF size, std::function<void(QPainter&, const QRectF&)> drawing) {
  return ControlImage::drawn(size,
                             [drawing = std::move(drawing)](QPainter& painter, const QRectF& rect) {
                               painter.save();
                               painter.setRenderHint(QPainter::Antialiasing);
                               // The image is unflipped: its drawings are made with y up.
                               painter.translate(rect.left(), rect.bottom());
                               // The origin has just been moved to the bottom edge, so after the
                               // flip y = 0 is the bottom and y = height is the top. Swapping the
                               // two steps would put the drawing outside the image.
                               painter.scale(1, -1);
                               drawing(painter, QRectF(QPointF(0, 0), rect.size()));
                               painter.restore();
                             });
}

}  // namespace quillmark::ColorSwatches
