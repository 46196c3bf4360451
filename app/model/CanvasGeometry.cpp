#include "app/model/CanvasGeometry.h"

#include "platform/geometry/AffineTransform.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>

namespace quillmark {

namespace {

// The room along one axis divided by the content's extent; not finite when the
// extent is 0 or either number is not finite.
double fitRatio(double room, double margin, double extent) {
  const double available = room - 2 * margin;
  return (std::isnan(available) ? 1 : std::max(available, 1.0)) / extent;
}

}  // namespace

CanvasGeometry CanvasGeometry::fitting(Size imageSize, const Rect& viewBounds, double margin) {
  const double w = imageSize.width;
  const double h = imageSize.height;
  const double viewWidth = viewBounds.isNull() ? 0 : viewBounds.size.width;
  const double viewHeight = viewBounds.isNull() ? 0 : viewBounds.size.height;
  // Content without extent along an axis places no limit on that axis; content
  // without any fits at 1.
  double scale = std::numeric_limits<double>::infinity();
  for (const double ratio : {fitRatio(viewWidth, margin, w), fitRatio(viewHeight, margin, h)}) {
    if (std::isfinite(ratio)) scale = std::min(scale, ratio);
  }
  if (!std::isfinite(scale)) scale = 1;
  scale = std::max(scale, 0.01);
  CanvasGeometry geometry;
  geometry.size = imageSize;
  geometry.scale = scale;
  geometry.origin = {(viewWidth - scale * w) / 2, (viewHeight - scale * h) / 2};
  return geometry;
}

Point CanvasGeometry::imagePoint(Point fromView, double inset) const {
  return imagePoint(fromView, Point{inset, inset});
}

Point CanvasGeometry::imagePoint(Point fromView, Point offset) const {
  return {(fromView.x - origin.x) / scale - offset.x, (fromView.y - origin.y) / scale - offset.y};
}

Rect CanvasGeometry::viewRect(const Rect& fromImage, double inset) const {
  return viewRect(fromImage, Point{inset, inset});
}

Rect CanvasGeometry::viewRect(const Rect& fromImage, Point offset) const {
  if (fromImage.isNull()) return Rect::null();
  return Rect(origin.x + (fromImage.minX() + offset.x) * scale,
              origin.y + (fromImage.minY() + offset.y) * scale, fromImage.width() * scale,
              fromImage.height() * scale);
}

AffineTransform CanvasGeometry::transform() const {
  return AffineTransform::scale(scale, scale)
      .concatenating(AffineTransform::translation(origin.x, origin.y));
}

void CanvasGeometry::apply(QPainter& painter) const {
  painter.translate(origin.x, origin.y);
  painter.scale(scale, scale);
}

}  // namespace quillmark
