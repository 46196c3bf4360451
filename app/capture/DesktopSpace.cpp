/*
 * Converts by shifting x to the primary screen's left edge and measuring y up from its bottom
 * edge; the overloads without a primary rectangle look it up on each call.
 */
#include "app/capture/DesktopSpace.h"

#include <QGuiApplication>
#include <QPointF>
#include <QRectF>
#include <QScreen>

namespace quillmark::DesktopSpace {

QRectF primaryGeometry() {
  QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? QRectF(screen->geometry()) : QRectF();
}

Point fromQt(const QPointF& point, const QRectF& primary) {
  return {point.x() - primary.x(), primary.y() + primary.height() - point.y()};
}

Rect fromQt(const QRectF& rect, const QRectF& primary) {
  // The rectangle's bottom edge becomes its origin: on a 1920 × 1080 primary screen at the origin,
  // y = 200 with height 400 gives 1080 - 600 = 480.
  return {rect.x() - primary.x(), primary.y() + primary.height() - (rect.y() + rect.height()),
          rect.width(), rect.height()};
}

QRectF toQt(const Rect& rect, const QRectF& primary) {
  return {rect.minX() + primary.x(), primary.y() + primary.height() - rect.maxY(), rect.width(),
          rect.height()};
}

Point fromQt(const QPointF& point) {
  return fromQt(point, primaryGeometry());
}
QRectF toQt(const Rect& rect) {
  return toQt(rect, primaryGeometry());
}

}  // namespace quillmark::DesktopSpace
