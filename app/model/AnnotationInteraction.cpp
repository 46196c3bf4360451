#include "app/model/AnnotationInteraction.h"

#include "app/model/Annotation.h"
#include "app/model/ArrowPath.h"
#include "app/model/FreehandPath.h"
#include "app/model/HandDrawnBorder.h"
#include "app/model/HighlightPath.h"
#include "app/model/PathBuilding.h"
#include "app/model/ShapePaths.h"
#include "app/model/TextBoxes.h"
#include "platform/geometry/QtGeometry.h"

#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace quillmark {

namespace {

double finiteOr(double value, double fallback) {
  return std::isfinite(value) ? value : fallback;
}

// A point within reach of the path's control points; the cheap test that
// spares building a stroked outline for the many annotations far from the
// pointer. Strokes with round joins and caps reach no further than half
// their width from the path, and curves stay within their control points.
bool withinReach(const QPainterPath& path, const QPointF& point, double reach) {
  if (path.isEmpty()) return false;
  const double r = std::max(reach, 0.0);
  return path.controlPointRect().adjusted(-r, -r, r, r).contains(point);
}

// Inside the outline of the path stroked with the width, round caps and
// joins and miter limit 10: within half the width of the path.
bool insideStroke(const QPainterPath& path, const QPointF& point, double width) {
  if (!std::isfinite(width) || width <= 0) return false;
  if (!withinReach(path, point, width / 2)) return false;
  return strokedOutline(path, StrokeStyle{.width = width}).contains(point);
}

bool insideFill(const QPainterPath& path, const QPointF& point) {
  return path.contains(point);
}

bool hitsArrow(const Annotation& a, const QPointF& p, double q, double reach) {
  const CompositionRenderer::ArrowPaths paths = CompositionRenderer::arrowPath(a);
  const double border = a.resolvedArrowBorderWidth();
  const double allowance = a.strokeScale ? border * a.resolvedStrokeScale() : q * border / 5;
  const double grow = reach + finiteOr(allowance, 0);
  if (!withinReach(paths.body, p, grow) && !withinReach(paths.head, p, grow)) return false;
  if (insideFill(paths.body, p) || insideFill(paths.head, p)) return true;
  if (!(grow > 0)) return false;
  return insideStroke(paths.body, p, 2 * grow) || insideStroke(paths.head, p, 2 * grow);
}

bool hitsSpotlight(const Annotation& a, const QPointF& p, double q, double t) {
  const QPainterPath path = CompositionRenderer::shapePath(a, 0);
  if (a.shapeFilled && insideFill(path, p)) return true;
  return insideStroke(path, p, 2 * (t + q) + a.shapeWidth);
}

bool hitsHighlight(const Annotation& a, const QPointF& p, double t) {
  const QPainterPath path = CompositionRenderer::highlightPath(a);
  const double width = std::max(2 * t, 0.01);
  if (!withinReach(path, p, width / 2)) return false;
  return insideFill(path, p) || insideStroke(path, p, width);
}

bool hitsFreehand(const Annotation& a, Point point, const QPointF& p, double reach) {
  const double lineWidth = a.clampedScaledShapeWidth();
  const QPainterPath path = CompositionRenderer::freehandPath(a);
  if (insideStroke(path, p, 2 * reach + lineWidth)) return true;
  // A dot, or a stroke too short to leave an outline.
  return distance(point, a.start) <= reach + lineWidth / 2;
}

bool hitsShape(const Annotation& a, Point point, const QPointF& p, double reach) {
  const QPainterPath path = CompositionRenderer::shapePath(a, 0);
  if (a.shapeFilled && insideFill(path, p)) return true;
  if (!(a.shapeColor.a > 0)) return false;
  const double border = std::max(finiteOr(a.scaledShapeWidth(), 0), 0.0);
  QPainterPath ring = CompositionRenderer::shapePath(a, reach + border);
  if (withinReach(ring, p, 0) || withinReach(path, p, std::max(reach, 0.00005))) {
    ring.addPath(CompositionRenderer::shapePath(a, -reach));
    ring.setFillRule(Qt::OddEvenFill);
    if (ring.contains(p)) return true;
    if (insideStroke(path, p, std::max(2 * reach, 0.0001))) return true;
  }
  // Strokes drawn by hand reach beyond the border band, and are hit there too.
  return HandDrawnBorder::strokesContain(a, point, reach);
}

Rect boundsOfPath(const QPainterPath& path) {
  if (path.isEmpty()) return Rect::null();
  return fromQt(path.boundingRect());
}

// The rectangle grown on every side; an amount that is not finite grows nothing.
Rect grown(const Rect& rect, double amount) {
  if (rect.isNull()) return rect;
  const double by = finiteOr(amount, 0);
  return rect.insetBy(-by, -by);
}

}  // namespace

bool isDegenerateRect(const Rect& rect) {
  if (rect.isNull() || rect.isEmpty()) return true;
  return !std::isfinite(rect.minX()) || !std::isfinite(rect.minY()) ||
         !std::isfinite(rect.maxX()) || !std::isfinite(rect.maxY());
}

namespace AnnotationInteraction {

std::optional<std::size_t> topmostAnnotation(std::span<const Annotation> annotations, Point point,
                                             double standardOutset, double tolerance,
                                             double density) {
  for (std::size_t index = annotations.size(); index > 0; --index) {
    if (hitTest(annotations[index - 1], point, standardOutset, tolerance, density)) {
      return index - 1;
    }
  }
  return std::nullopt;
}

bool hitTest(const Annotation& annotation, Point point, double standardOutset, double tolerance,
             double density) {
  if (!std::isfinite(point.x) || !std::isfinite(point.y)) return false;
  const double t = finiteOr(tolerance, 0);
  const double q = finiteOr(standardOutset, 0);
  const double reach = std::max(t, 0.0);
  const QPointF p = toQt(point);
  const Annotation& a = annotation;
  switch (a.tool) {
    case Tool::arrow:
      return hitsArrow(a, p, q, reach);
    case Tool::text:
      return insideFill(CompositionRenderer::textBoxPath(a, density, t), p);
    case Tool::counter:
      return insideFill(
          CompositionRenderer::rotatedShapePath(a, reach + a.effectiveCounterBorderWidth()), p);
    case Tool::spotlight:
      return hitsSpotlight(a, p, q, t);
    case Tool::redact:
      return insideFill(CompositionRenderer::shapePath(a, reach + 1), p);
    case Tool::highlight:
      return hitsHighlight(a, p, t);
    case Tool::freehand:
      return hitsFreehand(a, point, p, reach);
    case Tool::rectangle:
    case Tool::circle:
      return hitsShape(a, point, p, reach);
  }
  return false;
}

Rect visualBounds(const Annotation& annotation, double outset, double density) {
  const Annotation& a = annotation;
  switch (a.tool) {
    case Tool::arrow: {
      const CompositionRenderer::ArrowPaths paths = CompositionRenderer::arrowPath(a);
      const Rect united = boundsOfPath(paths.body).unionWith(boundsOfPath(paths.head));
      return grown(united, std::max(finiteOr(outset, 0), 0.0));
    }
    case Tool::text:
      return CompositionRenderer::textBoxBounds(a, density);
    case Tool::counter:
      return boundsOfPath(
          CompositionRenderer::rotatedShapePath(a, a.effectiveCounterBorderWidth()));
    case Tool::spotlight:
      return grown(a.bounds(), finiteOr(a.shapeWidth / 2, 0) + finiteOr(outset, 0));
    case Tool::redact:
      return grown(a.redactionRect(), 1);
    case Tool::highlight:
      return a.bounds();
    case Tool::freehand:
      return CompositionRenderer::outsetBounds(a);
    case Tool::rectangle:
    case Tool::circle: {
      if (!(a.shapeColor.a > 0)) return a.bounds();
      const Rect band = grown(a.bounds(), std::max(finiteOr(a.scaledShapeWidth(), 0), 0.0));
      // Strokes drawn by hand wander past the band.
      const Rect strokes = HandDrawnBorder::strokeBounds(a);
      return strokes.isNull() ? band : band.unionWith(strokes);
    }
  }
  return Rect::null();
}

Annotation moved(const Annotation& annotation, Point offset, double outset, const Rect& within,
                 double density) {
  double dx = finiteOr(offset.x, 0);
  double dy = finiteOr(offset.y, 0);
  if (dx == 0 && dy == 0) return annotation;
  const Rect b = visualBounds(annotation, outset, density);
  if (b.isNull() || !std::isfinite(b.minX()) || !std::isfinite(b.minY()) ||
      !std::isfinite(b.maxX()) || !std::isfinite(b.maxY())) {
    return annotation;
  }
  const Rect& r = within;
  const bool constrained = !r.isNull() && std::isfinite(r.minX()) && std::isfinite(r.minY()) &&
                           std::isfinite(r.maxX()) && std::isfinite(r.maxY());
  if (constrained) {
    const auto clampInto = [](double value, double first, double second) {
      return std::clamp(value, std::min(first, second), std::max(first, second));
    };
    dx = clampInto(dx, r.minX() - b.minX(), r.maxX() - b.maxX());
    dy = clampInto(dy, r.minY() - b.minY(), r.maxY() - b.maxY());
  }
  Annotation result = annotation;
  result.start = {result.start.x + dx, result.start.y + dy};
  result.end = {result.end.x + dx, result.end.y + dy};
  return result;
}

}  // namespace AnnotationInteraction
}  // namespace quillmark
