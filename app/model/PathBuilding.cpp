#include "app/model/PathBuilding.h"

#include <QPainterPath>
#include <QPainterPathStroker>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quillmark {

namespace {

Qt::PenCapStyle qtCap(LineCap cap) {
  switch (cap) {
    case LineCap::butt:
      return Qt::FlatCap;
    case LineCap::square:
      return Qt::SquareCap;
    case LineCap::round:
      break;
  }
  return Qt::RoundCap;
}

Qt::PenJoinStyle qtJoin(LineJoin join) {
  switch (join) {
    case LineJoin::miter:
      return Qt::MiterJoin;
    case LineJoin::bevel:
      return Qt::BevelJoin;
    case LineJoin::round:
      break;
  }
  return Qt::RoundJoin;
}

bool usableDash(const std::vector<double>& lengths) {
  if (lengths.empty()) return false;
  bool anyLength = false;
  for (double length : lengths) {
    if (!std::isfinite(length) || length < 0) return false;
    anyLength = anyLength || length > 0;
  }
  return anyLength;
}

}  // namespace

QPainterPath strokedOutline(const QPainterPath& centreLine, const StrokeStyle& style) {
  if (!std::isfinite(style.width) || style.width <= 0 || centreLine.isEmpty()) {
    QPainterPath empty;
    empty.setFillRule(Qt::WindingFill);
    return empty;
  }
  QPainterPathStroker stroker;
  stroker.setWidth(style.width);
  stroker.setCapStyle(qtCap(style.cap));
  stroker.setJoinStyle(qtJoin(style.join));
  // Qt measures the miter from the join point in line widths, Core Graphics
  // the whole miter: half the ratio.
  if (std::isfinite(style.miterLimit) && style.miterLimit > 0) {
    stroker.setMiterLimit(style.miterLimit / 2);
  }
  if (usableDash(style.dashLengths)) {
    // Qt's dash lengths are in units of the line width.
    QList<qreal> pattern;
    for (double length : style.dashLengths) pattern.push_back(length / style.width);
    if (pattern.size() % 2 != 0) pattern.append(pattern);  // Core Graphics repeats an odd list
    stroker.setDashPattern(pattern);
    if (std::isfinite(style.dashPhase)) stroker.setDashOffset(style.dashPhase / style.width);
  }
  QPainterPath outline = stroker.createStroke(centreLine);
  outline.setFillRule(Qt::WindingFill);
  return outline;
}

void addArc(QPainterPath& path, const QPointF& centre, double radius, double startAngle,
            double endAngle, bool clockwise) {
  if (!std::isfinite(radius) || !std::isfinite(startAngle) || !std::isfinite(endAngle) ||
      !std::isfinite(centre.x()) || !std::isfinite(centre.y())) {
    return;
  }
  constexpr double fullTurn = 2 * std::numbers::pi;
  double sweep = endAngle - startAngle;
  // Core Graphics takes the angles modulo a full turn in the arc's direction;
  // a sweep of exactly a full turn stays one.
  if (clockwise) {
    if (sweep > 0) sweep -= fullTurn * std::ceil(sweep / fullTurn);
    if (sweep < -fullTurn) sweep = -fullTurn;
  } else {
    if (sweep < 0) sweep += fullTurn * std::ceil(-sweep / fullTurn);
    if (sweep > fullTurn) sweep = fullTurn;
  }
  const QPointF first(centre.x() + radius * std::cos(startAngle),
                      centre.y() + radius * std::sin(startAngle));
  if (path.elementCount() == 0) {
    path.moveTo(first);
  } else {
    path.lineTo(first);
  }
  const int segments = std::max(1, static_cast<int>(std::ceil(std::abs(sweep) / (fullTurn / 4))));
  const double step = sweep / segments;
  // Each piece of at most a quarter turn is one cubic with the usual handle length.
  const double handle = 4.0 / 3.0 * std::tan(step / 4);
  double angle = startAngle;
  for (int i = 0; i < segments; ++i) {
    const double next = angle + step;
    const double c0 = std::cos(angle), s0 = std::sin(angle);
    const double c1 = std::cos(next), s1 = std::sin(next);
    const QPointF control1(centre.x() + radius * (c0 - handle * s0),
                           centre.y() + radius * (s0 + handle * c0));
    const QPointF control2(centre.x() + radius * (c1 + handle * s1),
                           centre.y() + radius * (s1 - handle * c1));
    const QPointF to(centre.x() + radius * c1, centre.y() + radius * s1);
    path.cubicTo(control1, control2, to);
    angle = next;
  }
}

}  // namespace quillmark
