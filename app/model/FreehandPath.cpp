#include "app/model/FreehandPath.h"

#include "app/model/Annotation.h"
#include "app/model/PathBuilding.h"
#include "platform/geometry/AffineTransform.h"
#include "platform/geometry/QtGeometry.h"

#include <QPainterPath>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quillmark::CompositionRenderer {

namespace {

QPainterPath windingPath() {
  QPainterPath path;
  path.setFillRule(Qt::WindingFill);
  return path;
}

bool isFinite(Point point) {
  return std::isfinite(point.x) && std::isfinite(point.y);
}

std::optional<FreehandEllipse> drawnEllipse(const Annotation& annotation) {
  if (annotation.resolvedFreehandMode() != FreehandMode::freehand) return std::nullopt;
  const std::optional<FreehandEllipse>& ellipse = annotation.freehandEllipse;
  if (!ellipse || !ellipse->isValid() || !ellipse->isFullBlend()) return std::nullopt;
  return ellipse;
}

}  // namespace

QPainterPath freehandPath(const Annotation& annotation) {
  QPainterPath path = windingPath();
  const Point start = annotation.start;
  if (!isFinite(start)) return path;

  if (const std::optional<FreehandEllipse> ellipse = drawnEllipse(annotation)) {
    const double startAngle =
        ellipse->startAngle && std::isfinite(*ellipse->startAngle) ? *ellipse->startAngle : 0;
    const bool clockwise = ellipse->clockwise.value_or(false);
    constexpr double fullTurn = 2 * std::numbers::pi;
    QPainterPath circle;
    addArc(circle, QPointF(0, 0), 1, startAngle,
           clockwise ? startAngle - fullTurn : startAngle + fullTurn, clockwise);
    circle.closeSubpath();
    const AffineTransform place =
        AffineTransform::scale(ellipse->radius.width, ellipse->radius.height)
            .concatenating(AffineTransform::rotation(ellipse->rotation))
            .concatenating(AffineTransform::translation(start.x + ellipse->center.x,
                                                        start.y + ellipse->center.y));
    path.addPath(toQt(place).map(circle));
    return path;
  }

  const std::vector<Point> points = annotation.renderedFreehandPoints();
  if (points.empty()) return path;
  auto at = [&](std::size_t k) { return QPointF(start.x + points[k].x, start.y + points[k].y); };
  const std::size_t n = points.size();
  path.moveTo(at(0));
  if (n == 1) return path;
  if (n == 2 || annotation.resolvedFreehandMode() == FreehandMode::straightLine) {
    path.lineTo(at(n - 1));
    return path;
  }
  const bool raw = annotation.freehandSmoothing && *annotation.freehandSmoothing == 0;
  for (std::size_t k = 1; k < n; ++k) {
    if (k == n - 1 || raw) {
      path.lineTo(at(k));
    } else {
      path.quadTo(at(k), (at(k) + at(k + 1)) / 2);
    }
  }
  return path;
}

QPainterPath calligraphyOutline(const Annotation& annotation) {
  const double width = annotation.clampedScaledShapeWidth();
  const std::vector<Point> points = annotation.renderedFreehandPoints();
  const Point start = annotation.start;
  if (points.size() < 2 || !isFinite(start)) {
    StrokeStyle style;
    style.width = width;
    return strokedOutline(freehandPath(annotation), style);
  }
  const std::size_t n = points.size();
  const bool taper = !annotation.freehandEllipse.has_value();
  constexpr double diagonal = 0.70710678;
  std::vector<QPointF> left, right;
  left.reserve(n);
  right.reserve(n);
  for (std::size_t j = 0; j < n; ++j) {
    const Point next = points[std::min(j + 1, n - 1)];
    const Point previous = points[j == 0 ? 0 : j - 1];
    const double tx = next.x - previous.x;
    const double ty = next.y - previous.y;
    const double h = std::max(std::hypot(tx, ty), 0.001);
    double tau = 1;
    if (taper) {
      const double fromEnd = static_cast<double>(std::min(j, n - 1 - j));
      tau = std::min(0.35 + 0.18 * fromEnd, 1.0);
    }
    const double a =
        tau * (0.22 + 0.78 * std::abs((-ty / h) * diagonal + (tx / h) * diagonal)) * width / 2;
    const QPointF centre(start.x + points[j].x, start.y + points[j].y);
    const QPointF offset(a * -ty / h, a * tx / h);
    left.push_back(centre + offset);
    right.push_back(centre - offset);
  }
  QPainterPath outline = windingPath();
  outline.moveTo(left.front());
  for (std::size_t i = 1; i < n; ++i) outline.lineTo(left[i]);
  for (std::size_t i = n; i-- > 0;) outline.lineTo(right[i]);
  outline.closeSubpath();
  return outline;
}

}  // namespace quillmark::CompositionRenderer
