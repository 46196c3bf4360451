#include "app/model/ShapePaths.h"

#include "app/model/Annotation.h"
#include "app/model/UsableRect.h"
#include "platform/geometry/AffineTransform.h"
#include "platform/geometry/QtGeometry.h"

#include <QPainterPath>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quillmark::CompositionRenderer {

namespace {

QPainterPath emptyPath() {
  QPainterPath path;
  path.setFillRule(Qt::WindingFill);
  return path;
}

// Core Graphics refuses corner radii beyond half a side; hold them there.
void addRoundedRect(QPainterPath& path, const Rect& rect, double radius) {
  const double limit = std::min(rect.width(), rect.height()) / 2;
  const double r = std::min(radius, limit);
  if (!(r > 0)) {
    path.addRect(toQt(rect));
    return;
  }
  path.addRoundedRect(toQt(rect), r, r);
}

// The counter's badge size: counterSize, at least 1 (1 when not a number).
double badgeSize(const Annotation& annotation) {
  const double size = annotation.counterSize;
  if (std::isnan(size) || size < 1) return 1;
  return size;
}

}  // namespace

QPainterPath shapePath(const Annotation& annotation, double outset) {
  QPainterPath path = emptyPath();
  if (!std::isfinite(outset)) return path;
  const Rect base =
      annotation.tool == Tool::redact ? annotation.redactionRect() : annotation.bounds();
  const Rect rect = base.insetBy(-outset, -outset);
  if (!isUsableRect(rect)) return path;
  if (isElliptical(annotation.tool)) {
    path.addEllipse(toQt(rect));
    return path;
  }
  const double cornerRadius = annotation.cornerRadius();
  if (cornerRadius > 0) {
    double radius = cornerRadius;
    if (annotation.tool == Tool::redact) radius += annotation.resolvedRedactionPadding();
    radius += outset;
    if (radius > 0) {
      addRoundedRect(path, rect, radius);
      return path;
    }
  }
  path.addRect(toQt(rect));
  return path;
}

QPainterPath counterPath(const Annotation& annotation, double outset) {
  QPainterPath path = emptyPath();
  const double z = badgeSize(annotation);
  const Point centre = annotation.start;
  if (!std::isfinite(outset) || !std::isfinite(z) || !std::isfinite(centre.x) ||
      !std::isfinite(centre.y)) {
    return path;
  }
  const Rect square = Rect(centre.x - z / 2, centre.y - z / 2, z, z).insetBy(-outset, -outset);
  if (!isUsableRect(square)) return path;
  switch (annotation.counterTreatment) {
    case CounterTreatment::filledCircle:
    case CounterTreatment::outlineCircle:
      path.addEllipse(toQt(square));
      return path;
    case CounterTreatment::filledSquare:
    case CounterTreatment::outlineSquare:
      addRoundedRect(path, square, 0.14 * z + outset);
      return path;
    case CounterTreatment::pin:
      break;
  }
  const double minX = square.minX(), midX = square.midX(), maxX = square.maxX();
  const double minY = square.minY(), midY = square.midY(), maxY = square.maxY();
  const QPointF tip(midX, maxY + 0.3 * z + 0.3 * outset);
  path.moveTo(tip);
  path.cubicTo(QPointF(minX, maxY), QPointF(minX, maxY - 0.15 * z), QPointF(minX, midY));
  path.cubicTo(QPointF(minX, minY + 0.22 * z), QPointF(minX + 0.22 * z, minY), QPointF(midX, minY));
  path.cubicTo(QPointF(maxX - 0.22 * z, minY), QPointF(maxX, minY + 0.22 * z), QPointF(maxX, midY));
  path.cubicTo(QPointF(maxX, maxY - 0.15 * z), QPointF(maxX, maxY), tip);
  path.closeSubpath();
  return path;
}

AffineTransform counterTransform(const Annotation& annotation) {
  const Point start = annotation.start;
  if (!std::isfinite(start.x) || !std::isfinite(start.y)) return AffineTransform::identity();
  const double angle = annotation.resolvedCounterRotation() * std::numbers::pi / 180;
  return AffineTransform::translation(-start.x, -start.y)
      .concatenating(AffineTransform::rotation(angle))
      .concatenating(AffineTransform::translation(start.x, start.y));
}

QPainterPath rotatedShapePath(const Annotation& annotation, double outset) {
  QPainterPath path = toQt(counterTransform(annotation)).map(counterPath(annotation, outset));
  path.setFillRule(Qt::WindingFill);
  return path;
}

Rect outsetBounds(const Annotation& annotation) {
  const double half = annotation.clampedScaledShapeWidth() / 2;
  return annotation.bounds().insetBy(-half, -half);
}

}  // namespace quillmark::CompositionRenderer
