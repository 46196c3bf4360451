#include "app/model/AutomationGeometry.h"

#include "app/model/Composition.h"

#include <cmath>

namespace quillmark::AutomationGeometry {
namespace {

// On one axis the displayed image shows the source magnified by scale: the
// crop window is centred and the offset slides it across the slack of
// size * (scale - 1), +1 lining up the leading edges and -1 the trailing ones.
double imageCoordinate(double normalized, double scale, double offset, double size) {
  return normalized * size * scale + size * (1 - scale) * 0.5 + offset * (size * (scale - 1) * 0.5);
}

double normalizedCoordinate(double point, double scale, double offset, double size) {
  const double extent = size * scale;
  if (!std::isfinite(extent) || extent <= 0) return 0;
  return (point - size * (1 - scale) * 0.5 - offset * (size * (scale - 1) * 0.5)) / extent;
}

}  // namespace

Point imagePoint(Point normalized, const Composition& composition, Size imageSize) {
  const double scale = composition.cropScale();
  const Point offset = composition.effectiveCropOffset();
  return Point{imageCoordinate(normalized.x, scale, offset.x, imageSize.width),
               imageCoordinate(normalized.y, scale, offset.y, imageSize.height)};
}

Point normalizedPoint(Point point, const Composition& composition, Size imageSize) {
  const double scale = composition.cropScale();
  const Point offset = composition.effectiveCropOffset();
  return Point{normalizedCoordinate(point.x, scale, offset.x, imageSize.width),
               normalizedCoordinate(point.y, scale, offset.y, imageSize.height)};
}

AutomationValue pointValue(Point point) {
  return AutomationValue::Array{point.x, point.y};
}

}  // namespace quillmark::AutomationGeometry
