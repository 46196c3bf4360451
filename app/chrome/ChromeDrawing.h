#pragma once

// Small drawing helpers the kit's controls share: colours written as bytes
// or components, gradients by stops and by angle, soft shadows and rounded
// paths. Coordinates are Qt's (y down); a shadow offset is given as the kit
// states it, y up, so (0, -1) falls one point below the shape.

#include <QColor>
#include <QLinearGradient>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>

#include <utility>
#include <vector>

class QPainter;

namespace quillmark::chrome {

// A vector, not an initializer list: stop lists are returned and chosen between.
using GradientStops = std::vector<std::pair<double, QColor>>;

// An sRGB colour from bytes, with an alpha.
QColor rgb(int red, int green, int blue, double alpha = 1.0);
// An sRGB colour from components 0...1.
QColor rgbF(double red, double green, double blue, double alpha = 1.0);
QColor withAlpha(QColor color, double alpha);

QLinearGradient linearGradient(QPointF start, QPointF end, const GradientStops& stops);
// A gradient across `rect` in the direction of `angle` degrees, measured
// counter-clockwise from the x axis with y up (90 runs from the visual bottom
// to the visual top), spanning the rect's extent along that direction.
QLinearGradient angledGradient(const QRectF& rect, double angle, const GradientStops& stops);
// A two-stop glow of one colour, from `alpha` at the centre to 0 at radius.
QRadialGradient glow(QPointF center, double radius, const QColor& color, double alpha);

QPainterPath roundedRect(const QRectF& rect, double radius);
// The area a stroke of that width paints along the path.
QPainterPath strokeArea(const QPainterPath& path, double width);

struct Shadow {
  QColor color;
  double blur = 0;
  QPointF offset;  // y up
};

// The blurred silhouette of the path, drawn under what follows. The blur is
// worked at the device's pixel resolution.
void drawShadow(QPainter& painter, const QPainterPath& path, const Shadow& shadow);
// The shadow, then the fill.
void fillWithShadow(QPainter& painter, const QPainterPath& path, const QBrush& fill,
                    const Shadow& shadow);

// The scale from points to device pixels of the painter's current transform
// and device; not finite when the transform is not.
double deviceScale(const QPainter& painter);

}  // namespace quillmark::chrome
