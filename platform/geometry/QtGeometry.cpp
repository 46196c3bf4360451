#include "platform/geometry/QtGeometry.h"

#include "platform/geometry/AffineTransform.h"
#include "platform/geometry/Point.h"
#include "platform/geometry/Rect.h"
#include "platform/geometry/Size.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QTransform>

namespace quillmark {

QPointF toQt(Point point) {
  return {point.x, point.y};
}

QSizeF toQt(Size size) {
  return {size.width, size.height};
}

QRectF toQt(const Rect& rect) {
  if (rect.isNull()) return {};
  const Rect r = rect.standardized();
  return {r.origin.x, r.origin.y, r.size.width, r.size.height};
}

QTransform toQt(const AffineTransform& t) {
  return {t.a, t.b, t.c, t.d, t.tx, t.ty};
}

Point fromQt(const QPointF& point) {
  return {point.x(), point.y()};
}

Size fromQt(const QSizeF& size) {
  return {size.width(), size.height()};
}

Rect fromQt(const QRectF& rect) {
  return {rect.x(), rect.y(), rect.width(), rect.height()};
}

AffineTransform fromQt(const QTransform& t) {
  return {t.m11(), t.m12(), t.m21(), t.m22(), t.dx(), t.dy()};
}

}  // namespace quillmark
