#include "app/model/HighlightPath.h"

#include "app/model/Annotation.h"
#include "app/model/UsableRect.h"
#include "platform/geometry/QtGeometry.h"

#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace quillmark::CompositionRenderer {

namespace {

void addHandmadeRect(QPainterPath& path, const Rect& rect, double radius, double seed) {
  const double x = rect.minX(), y = rect.minY(), w = rect.width(), h = rect.height();
  const double v = std::min(0.08 * w, 0.22 * h);
  auto s = [&](int k) { return std::sin(seed + k) * 0.45 + 0.5; };
  const double yTopLeft = y + s(0) * v;
  const double yTopRight = y + s(3) * v;
  const double yBottomRight = (y + h) - s(4) * v;
  const double yBottomLeft = (y + h) - s(7) * v;
  const double topControl1 = y + s(1) * v;
  const double topControl2 = y + s(2) * v;
  const double bottomControl1 = (y + h) - s(5) * v;
  const double bottomControl2 = (y + h) - s(6) * v;

  if (radius > 0) {
    // A capsule whose long edges wave.
    const double k = std::min(0.45 * w, radius);
    const double left = x + k, right = x + w - k;
    const double span = right - left;
    const double f = 4 * k / 3;
    path.moveTo(left, yTopLeft);
    path.cubicTo(left + 0.32 * span, topControl1, left + 0.68 * span, topControl2, right,
                 yTopRight);
    path.cubicTo(right + f, yTopRight, right + f, yBottomRight, right, yBottomRight);
    path.cubicTo(left + 0.68 * span, bottomControl1, left + 0.32 * span, bottomControl2, left,
                 yBottomLeft);
    path.cubicTo(left - f, yBottomLeft, left - f, yTopLeft, left, yTopLeft);
  } else {
    // A chisel stroke whose ends lean.
    const double t = std::min(0.12 * w, 0.32 * h);
    path.moveTo(x + t, yTopLeft);
    path.cubicTo(x + 0.32 * w, topControl1, x + 0.68 * w, topControl2, x + w, yTopRight);
    path.lineTo(x + w - t, yBottomRight);
    path.cubicTo(x + 0.68 * w, bottomControl1, x + 0.32 * w, bottomControl2, x, yBottomLeft);
    path.lineTo(x + t, yTopLeft);
  }
  path.closeSubpath();
}

}  // namespace

QPainterPath highlightPath(const Annotation& annotation) {
  QPainterPath path;
  path.setFillRule(Qt::WindingFill);
  const double rounding = annotation.resolvedRectangleRounding();
  const bool handmade = annotation.resolvedHighlightStyle() == HighlightStyle::handmade;
  const double seedByte = annotation.id.bytes()[0];
  const std::vector<Rect> rects = annotation.highlightRectsInImage();
  for (std::size_t i = 0; i < rects.size(); ++i) {
    const Rect& rect = rects[i];
    if (!isUsableRect(rect)) continue;
    const double radius =
        std::min(rect.width(), rect.height()) * std::min(3.3333333333333335 * rounding, 0.5);
    if (handmade) {
      addHandmadeRect(path, rect, radius, (47 * static_cast<double>(i) + seedByte) * 1.39);
    } else if (radius > 0) {
      path.addRoundedRect(toQt(rect), radius, radius);
    } else {
      path.addRect(toQt(rect));
    }
  }
  return path;
}

}  // namespace quillmark::CompositionRenderer
