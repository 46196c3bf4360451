#include "platform/graphics/Path.h"

#include "platform/graphics/QtDrawingTypes.h"

#include "platform/geometry/AffineTransform.h"

#include <QPainterPath>
#include <QPainterPathStroker>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quillmark {

namespace {

constexpr double twoPi = 2 * std::numbers::pi;

bool finite(Point point) {
  return std::isfinite(point.x) && std::isfinite(point.y);
}

Point lerp(Point from, Point to, double t) {
  return {from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t};
}

// Flattens one cubic into `out` (its start is already there) by halving until
// the control points lie within `tolerance` of the chord.
void flattenCubic(Point p0, Point p1, Point p2, Point p3, double tolerance, int depth,
                  std::vector<Point>& out) {
  const double dx = p3.x - p0.x;
  const double dy = p3.y - p0.y;
  const double length = std::hypot(dx, dy);
  double deviation;
  if (length > 1e-12) {
    const double d1 = std::abs((p1.x - p0.x) * dy - (p1.y - p0.y) * dx) / length;
    const double d2 = std::abs((p2.x - p0.x) * dy - (p2.y - p0.y) * dx) / length;
    deviation = std::max(d1, d2);
  } else {
    deviation = std::max(distance(p0, p1), distance(p0, p2));
  }
  if (deviation <= tolerance || depth >= 18) {
    out.push_back(p3);
    return;
  }
  const Point p01 = lerp(p0, p1, 0.5), p12 = lerp(p1, p2, 0.5), p23 = lerp(p2, p3, 0.5);
  const Point p012 = lerp(p01, p12, 0.5), p123 = lerp(p12, p23, 0.5);
  const Point middle = lerp(p012, p123, 0.5);
  flattenCubic(p0, p01, p012, middle, tolerance, depth + 1, out);
  flattenCubic(middle, p123, p23, p3, tolerance, depth + 1, out);
}

struct Polyline {
  std::vector<Point> points;
  bool closed = false;
};

std::vector<Polyline> flatten(const std::vector<PathElement>& elements, double tolerance) {
  std::vector<Polyline> lines;
  Point current;
  for (const PathElement& element : elements) {
    switch (element.kind) {
      case PathElement::Kind::moveTo:
        lines.push_back({{element.points[0]}, false});
        current = element.points[0];
        break;
      case PathElement::Kind::lineTo:
        if (lines.empty()) lines.push_back({{current}, false});
        lines.back().points.push_back(element.points[0]);
        current = element.points[0];
        break;
      case PathElement::Kind::quadCurveTo: {
        if (lines.empty()) lines.push_back({{current}, false});
        const Point c = element.points[0], end = element.points[1];
        const Point c1 = lerp(current, c, 2.0 / 3), c2 = lerp(end, c, 2.0 / 3);
        flattenCubic(current, c1, c2, end, tolerance, 0, lines.back().points);
        current = end;
        break;
      }
      case PathElement::Kind::curveTo:
        if (lines.empty()) lines.push_back({{current}, false});
        flattenCubic(current, element.points[0], element.points[1], element.points[2], tolerance, 0,
                     lines.back().points);
        current = element.points[2];
        break;
      case PathElement::Kind::closeSubpath:
        if (!lines.empty() && !lines.back().closed) {
          lines.back().closed = true;
          current = lines.back().points.front();
        }
        break;
    }
  }
  return lines;
}

}  // namespace

Qt::PenCapStyle qtCap(LineCap cap) {
  switch (cap) {
    case LineCap::round:
      return Qt::RoundCap;
    case LineCap::square:
      return Qt::SquareCap;
    case LineCap::butt:
      break;
  }
  return Qt::FlatCap;
}

Qt::PenJoinStyle qtJoin(LineJoin join) {
  switch (join) {
    case LineJoin::round:
      return Qt::RoundJoin;
    case LineJoin::bevel:
      return Qt::BevelJoin;
    // Qt's SVG miter join bevels past the limit and reads the limit as the
    // ratio of miter length to line width, as Core Graphics does; Qt's plain
    // miter join clips the point instead.
    case LineJoin::miter:
      break;
  }
  return Qt::SvgMiterJoin;
}

Path Path::rect(const Rect& rect) {
  Path path;
  path.addRect(rect);
  return path;
}

Path Path::ellipse(const Rect& rect) {
  Path path;
  path.addEllipse(rect);
  return path;
}

Path Path::roundedRect(const Rect& rect, double cornerWidth, double cornerHeight) {
  Path path;
  path.addRoundedRect(rect, cornerWidth, cornerHeight);
  return path;
}

void Path::moveTo(Point point) {
  // A move right after another replaces it, as in Core Graphics.
  if (!m_elements.empty() && m_elements.back().kind == PathElement::Kind::moveTo) {
    m_elements.back().points[0] = point;
  } else {
    m_elements.push_back({PathElement::Kind::moveTo, {point}});
  }
  m_subpathStart = point;
  m_current = point;
  m_hasCurrentPoint = true;
}

void Path::ensureSubpath(Point point) {
  if (!m_hasCurrentPoint) {
    moveTo(point);
    return;
  }
  // After a close the next segment begins a new subpath at the closed one's start.
  if (!m_elements.empty() && m_elements.back().kind == PathElement::Kind::closeSubpath) {
    m_elements.push_back({PathElement::Kind::moveTo, {m_current}});
    m_subpathStart = m_current;
  }
}

void Path::addLineTo(Point point) {
  ensureSubpath(point);
  m_elements.push_back({PathElement::Kind::lineTo, {point}});
  m_current = point;
}

void Path::addQuadCurveTo(Point control, Point end) {
  ensureSubpath(control);
  m_elements.push_back({PathElement::Kind::quadCurveTo, {control, end}});
  m_current = end;
}

void Path::addCurveTo(Point control1, Point control2, Point end) {
  ensureSubpath(control1);
  m_elements.push_back({PathElement::Kind::curveTo, {control1, control2, end}});
  m_current = end;
}

void Path::closeSubpath() {
  if (!m_hasCurrentPoint) return;
  if (!m_elements.empty() && m_elements.back().kind == PathElement::Kind::closeSubpath) return;
  m_elements.push_back({PathElement::Kind::closeSubpath, {}});
  m_current = m_subpathStart;
}

void Path::appendArcSegments(Point center, double radiusX, double radiusY, double startAngle,
                             double sweep) {
  const int segments =
      std::max(1, static_cast<int>(std::ceil(std::abs(sweep) / (std::numbers::pi / 2) - 1e-9)));
  const double step = sweep / segments;
  const double k = 4.0 / 3.0 * std::tan(step / 4);
  double angle = startAngle;
  for (int i = 0; i < segments; ++i) {
    const double next = (i == segments - 1) ? startAngle + sweep : angle + step;
    const double c0 = std::cos(angle), s0 = std::sin(angle);
    const double c1 = std::cos(next), s1 = std::sin(next);
    const Point control1{center.x + radiusX * (c0 - k * s0), center.y + radiusY * (s0 + k * c0)};
    const Point control2{center.x + radiusX * (c1 + k * s1), center.y + radiusY * (s1 - k * c1)};
    const Point end{center.x + radiusX * c1, center.y + radiusY * s1};
    m_elements.push_back({PathElement::Kind::curveTo, {control1, control2, end}});
    m_current = end;
    angle = next;
  }
}

void Path::addArc(Point center, double radius, double startAngle, double endAngle,
                  ArcDirection direction) {
  if (!finite(center) || !std::isfinite(radius) || radius < 0 || !std::isfinite(startAngle) ||
      !std::isfinite(endAngle)) {
    return;
  }
  double sweep;
  if (direction == ArcDirection::counterclockwise) {
    const double delta = endAngle - startAngle;
    if (delta >= twoPi) {
      sweep = twoPi;
    } else {
      sweep = std::fmod(delta, twoPi);
      if (sweep < 0) sweep += twoPi;
    }
  } else {
    const double delta = startAngle - endAngle;
    if (delta >= twoPi) {
      sweep = -twoPi;
    } else {
      double amount = std::fmod(delta, twoPi);
      if (amount < 0) amount += twoPi;
      sweep = -amount;
    }
  }
  const Point start{center.x + radius * std::cos(startAngle),
                    center.y + radius * std::sin(startAngle)};
  if (m_hasCurrentPoint) {
    addLineTo(start);
  } else {
    moveTo(start);
  }
  if (sweep == 0 || radius == 0) return;
  appendArcSegments(center, radius, radius, startAngle, sweep);
}

void Path::addArc(Point tangent1End, Point tangent2End, double radius) {
  if (!finite(tangent1End) || !finite(tangent2End) || !std::isfinite(radius) || radius < 0) return;
  if (!m_hasCurrentPoint) {
    moveTo(tangent1End);
    return;
  }
  ensureSubpath(m_current);
  const Point p0 = m_current;
  const double ax = p0.x - tangent1End.x, ay = p0.y - tangent1End.y;
  const double bx = tangent2End.x - tangent1End.x, by = tangent2End.y - tangent1End.y;
  const double lengthA = std::hypot(ax, ay), lengthB = std::hypot(bx, by);
  const double cross = ax * by - ay * bx;
  if (radius == 0 || lengthA == 0 || lengthB == 0 || std::abs(cross) < 1e-12 * lengthA * lengthB) {
    addLineTo(tangent1End);
    return;
  }
  const double ux = ax / lengthA, uy = ay / lengthA, vx = bx / lengthB, vy = by / lengthB;
  const double cosine = std::clamp(ux * vx + uy * vy, -1.0, 1.0);
  const double angle = std::acos(cosine);
  const double tangentDistance = radius / std::tan(angle / 2);
  const Point start{tangent1End.x + ux * tangentDistance, tangent1End.y + uy * tangentDistance};
  const Point end{tangent1End.x + vx * tangentDistance, tangent1End.y + vy * tangentDistance};
  const double bisectorX = ux + vx, bisectorY = uy + vy;
  const double bisectorLength = std::hypot(bisectorX, bisectorY);
  const double centreDistance = radius / std::sin(angle / 2);
  const Point center{tangent1End.x + bisectorX / bisectorLength * centreDistance,
                     tangent1End.y + bisectorY / bisectorLength * centreDistance};
  addLineTo(start);
  const double startAngle = std::atan2(start.y - center.y, start.x - center.x);
  const double endAngle = std::atan2(end.y - center.y, end.x - center.x);
  double sweep = endAngle - startAngle;
  if (sweep > std::numbers::pi) sweep -= twoPi;
  if (sweep < -std::numbers::pi) sweep += twoPi;
  appendArcSegments(center, radius, radius, startAngle, sweep);
}

void Path::addRect(const Rect& rect) {
  if (rect.isNull()) return;
  const Rect r = rect.standardized();
  moveTo({r.minX(), r.minY()});
  addLineTo({r.maxX(), r.minY()});
  addLineTo({r.maxX(), r.maxY()});
  addLineTo({r.minX(), r.maxY()});
  closeSubpath();
}

void Path::addRects(std::span<const Rect> rects) {
  for (const Rect& rect : rects) addRect(rect);
}

void Path::addRoundedRect(const Rect& rect, double cornerWidth, double cornerHeight) {
  if (rect.isNull()) return;
  const Rect r = rect.standardized();
  const double rx = std::isfinite(cornerWidth) ? std::clamp(cornerWidth, 0.0, r.width() / 2) : 0;
  const double ry = std::isfinite(cornerHeight) ? std::clamp(cornerHeight, 0.0, r.height() / 2) : 0;
  if (rx <= 0 || ry <= 0) {
    addRect(r);
    return;
  }
  constexpr double quarter = std::numbers::pi / 2;
  moveTo({r.minX() + rx, r.minY()});
  addLineTo({r.maxX() - rx, r.minY()});
  appendArcSegments({r.maxX() - rx, r.minY() + ry}, rx, ry, -quarter, quarter);
  addLineTo({r.maxX(), r.maxY() - ry});
  appendArcSegments({r.maxX() - rx, r.maxY() - ry}, rx, ry, 0, quarter);
  addLineTo({r.minX() + rx, r.maxY()});
  appendArcSegments({r.minX() + rx, r.maxY() - ry}, rx, ry, quarter, quarter);
  addLineTo({r.minX(), r.minY() + ry});
  appendArcSegments({r.minX() + rx, r.minY() + ry}, rx, ry, 2 * quarter, quarter);
  closeSubpath();
}

void Path::addEllipse(const Rect& rect) {
  if (rect.isNull()) return;
  const Rect r = rect.standardized();
  const Point center{r.midX(), r.midY()};
  moveTo({r.maxX(), r.midY()});
  appendArcSegments(center, r.width() / 2, r.height() / 2, 0, twoPi);
  closeSubpath();
}

void Path::addLines(std::span<const Point> points) {
  if (points.empty()) return;
  moveTo(points.front());
  for (std::size_t i = 1; i < points.size(); ++i) addLineTo(points[i]);
}

void Path::addPath(const Path& path) {
  addPath(path, AffineTransform::identity());
}

void Path::addPath(const Path& path, const AffineTransform& transform) {
  for (const PathElement& element : path.m_elements) {
    switch (element.kind) {
      case PathElement::Kind::moveTo:
        moveTo(element.points[0].applying(transform));
        break;
      case PathElement::Kind::lineTo:
        addLineTo(element.points[0].applying(transform));
        break;
      case PathElement::Kind::quadCurveTo:
        addQuadCurveTo(element.points[0].applying(transform),
                       element.points[1].applying(transform));
        break;
      case PathElement::Kind::curveTo:
        addCurveTo(element.points[0].applying(transform), element.points[1].applying(transform),
                   element.points[2].applying(transform));
        break;
      case PathElement::Kind::closeSubpath:
        closeSubpath();
        break;
    }
  }
}

std::optional<Point> Path::currentPoint() const {
  if (!m_hasCurrentPoint) return std::nullopt;
  return m_current;
}

Rect Path::boundingBox() const {
  if (m_elements.empty()) return Rect::null();
  double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
  for (const PathElement& element : m_elements) {
    int count = 0;
    switch (element.kind) {
      case PathElement::Kind::moveTo:
      case PathElement::Kind::lineTo:
        count = 1;
        break;
      case PathElement::Kind::quadCurveTo:
        count = 2;
        break;
      case PathElement::Kind::curveTo:
        count = 3;
        break;
      case PathElement::Kind::closeSubpath:
        count = 0;
        break;
    }
    for (int i = 0; i < count; ++i) {
      minX = std::min(minX, element.points[i].x);
      minY = std::min(minY, element.points[i].y);
      maxX = std::max(maxX, element.points[i].x);
      maxY = std::max(maxY, element.points[i].y);
    }
  }
  if (!(minX <= maxX) || !(minY <= maxY)) return Rect::null();
  return {minX, minY, maxX - minX, maxY - minY};
}

Rect Path::boundingBoxOfPath() const {
  if (m_elements.empty()) return Rect::null();
  bool hasSegment = false;
  for (const PathElement& element : m_elements) {
    if (element.kind != PathElement::Kind::moveTo) hasSegment = true;
  }
  // Qt's tight box ignores a lone move; Core Graphics' counts its point.
  if (!hasSegment) return boundingBox();
  const QRectF box = toQt(*this).boundingRect();
  return {box.x(), box.y(), box.width(), box.height()};
}

bool Path::contains(Point point, FillRule rule) const {
  if (m_elements.empty() || !finite(point)) return false;
  return toQt(*this, rule).contains(QPointF(point.x, point.y));
}

Path Path::applying(const AffineTransform& transform) const {
  Path result;
  result.addPath(*this, transform);
  return result;
}

Path Path::strokedOutline(double width, LineCap cap, LineJoin join, double miterLimit) const {
  if (m_elements.empty() || !std::isfinite(width) || width <= 0) return {};
  QPainterPathStroker stroker;
  stroker.setWidth(width);
  stroker.setCapStyle(qtCap(cap));
  stroker.setJoinStyle(qtJoin(join));
  stroker.setMiterLimit(std::isfinite(miterLimit) ? std::max(miterLimit, 0.0) : 10.0);
  // Qt flattens curves to this distance in path units; the default (0.25)
  // is far too coarse for paths drawn in small units and scaled up.
  stroker.setCurveThreshold(std::clamp(width * 0.005, 1e-6, 0.05));
  return fromQt(stroker.createStroke(toQt(*this)));
}

Path Path::dashed(double phase, std::span<const double> lengths, double tolerance) const {
  double total = 0;
  for (double length : lengths) {
    if (!std::isfinite(length) || length < 0) return *this;
    total += length;
  }
  if (lengths.empty() || !(total > 0) || !std::isfinite(total) || !std::isfinite(phase)) {
    return *this;
  }
  if (!std::isfinite(tolerance) || tolerance <= 0) tolerance = 0.01;

  // The pattern repeats twice when its count is odd, so on and off alternate.
  std::vector<double> pattern(lengths.begin(), lengths.end());
  if (pattern.size() % 2 == 1) {
    pattern.insert(pattern.end(), lengths.begin(), lengths.end());
    total *= 2;
  }
  double offset = std::fmod(phase, total);
  if (offset < 0) offset += total;
  std::size_t startIndex = 0;
  while (offset > 0 && offset >= pattern[startIndex]) {
    offset -= pattern[startIndex];
    startIndex = (startIndex + 1) % pattern.size();
  }
  const double startRemaining = pattern[startIndex] - offset;

  Path result;
  for (const Polyline& line : flatten(m_elements, tolerance)) {
    std::vector<Point> points = line.points;
    if (line.closed && points.size() > 1 && !(points.back() == points.front())) {
      points.push_back(points.front());
    }
    if (points.size() < 2) continue;
    // Each subpath starts the pattern afresh.
    std::size_t index = startIndex;
    double remaining = startRemaining;
    bool on = index % 2 == 0;
    if (on) result.moveTo(points.front());
    for (std::size_t i = 1; i < points.size(); ++i) {
      Point from = points[i - 1];
      const Point to = points[i];
      double segment = distance(from, to);
      while (segment > 0) {
        if (remaining >= segment) {
          remaining -= segment;
          if (on) result.addLineTo(to);
          segment = 0;
        } else {
          const Point split = lerp(from, to, remaining / segment);
          segment -= remaining;
          from = split;
          if (on) result.addLineTo(split);
          index = (index + 1) % pattern.size();
          remaining = pattern[index];
          on = !on;
          if (on) result.moveTo(split);
        }
      }
    }
  }
  return result;
}

QPainterPath toQt(const Path& path, FillRule rule) {
  QPainterPath result;
  result.setFillRule(rule == FillRule::evenOdd ? Qt::OddEvenFill : Qt::WindingFill);
  for (const PathElement& element : path.elements()) {
    const Point* p = element.points;
    switch (element.kind) {
      case PathElement::Kind::moveTo:
        result.moveTo(p[0].x, p[0].y);
        break;
      case PathElement::Kind::lineTo:
        result.lineTo(p[0].x, p[0].y);
        break;
      case PathElement::Kind::quadCurveTo:
        result.quadTo(p[0].x, p[0].y, p[1].x, p[1].y);
        break;
      case PathElement::Kind::curveTo:
        result.cubicTo(p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y);
        break;
      case PathElement::Kind::closeSubpath:
        result.closeSubpath();
        break;
    }
  }
  return result;
}

Path fromQt(const QPainterPath& path) {
  Path result;
  Point subpathStart;
  bool hasSegment = false;
  const int count = path.elementCount();
  for (int i = 0; i < count; ++i) {
    const QPainterPath::Element element = path.elementAt(i);
    const Point point{element.x, element.y};
    switch (element.type) {
      case QPainterPath::MoveToElement:
        if (hasSegment && result.currentPoint() == subpathStart) result.closeSubpath();
        result.moveTo(point);
        subpathStart = point;
        hasSegment = false;
        break;
      case QPainterPath::LineToElement:
        result.addLineTo(point);
        hasSegment = true;
        break;
      case QPainterPath::CurveToElement:
        if (i + 2 < count) {
          const QPainterPath::Element second = path.elementAt(i + 1);
          const QPainterPath::Element end = path.elementAt(i + 2);
          result.addCurveTo(point, {second.x, second.y}, {end.x, end.y});
          i += 2;
          hasSegment = true;
        }
        break;
      case QPainterPath::CurveToDataElement:
        break;
    }
  }
  // Qt closes a subpath with a line back to its start and keeps no close of
  // its own; a subpath that ends where it began is taken as closed.
  if (hasSegment && result.currentPoint() == subpathStart) result.closeSubpath();
  return result;
}

}  // namespace quillmark
