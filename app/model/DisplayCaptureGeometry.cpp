#include "app/model/DisplayCaptureGeometry.h"

namespace quillmark::DisplayCaptureGeometry {

Rect flippedRect(const Rect& r, const Rect& display) {
  if (r.isNull() || display.isNull()) return Rect::null();
  return Rect(r.minX() - display.minX(), display.maxY() - r.maxY(), r.width(), r.height());
}

Rect pixelRect(const Rect& r, const Rect& display, double scale) {
  if (r.isNull() || display.isNull()) return Rect::null();
  return Rect((r.minX() - display.minX()) * scale, (r.minY() - display.minY()) * scale,
              r.width() * scale, r.height() * scale);
}

}  // namespace quillmark::DisplayCaptureGeometry
