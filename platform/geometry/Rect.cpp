#include "platform/geometry/Rect.h"

#include "platform/geometry/AffineTransform.h"

#include <cmath>

namespace quillmark {
namespace {

// NaN-propagating minimum and maximum: a rectangle with a NaN field must not
// silently lose it to whichever operand std::min happens to return.
double lesser(double p, double q) {
  if (std::isnan(p) || std::isnan(q)) return std::nan("");
  return q < p ? q : p;
}

double greater(double p, double q) {
  if (std::isnan(p) || std::isnan(q)) return std::nan("");
  return p < q ? q : p;
}

struct Span {
  double origin;
  double length;
};

// The span from low to high, reusing an operand's own length when the span is
// exactly that operand, so results do not pick up rounding from high - low.
Span spanBetween(double low, double high, Span first, Span second) {
  if (low == first.origin && high == first.origin + first.length) return first;
  if (low == second.origin && high == second.origin + second.length) return second;
  return {low, high - low};
}

Rect fromSpans(Span horizontal, Span vertical) {
  return {horizontal.origin, vertical.origin, horizontal.length, vertical.length};
}

Span horizontalSpan(const Rect& r) {
  return {r.origin.x, r.size.width};
}
Span verticalSpan(const Rect& r) {
  return {r.origin.y, r.size.height};
}

}  // namespace

Rect Rect::unionWith(const Rect& other) const {
  if (isNull()) return other.standardized();
  if (other.isNull()) return standardized();
  // max - min would overflow to infinity for anything reaching past the infinite rectangle.
  if (isInfinite() || other.isInfinite()) return infinite();
  const Rect p = standardized();
  const Rect q = other.standardized();
  return fromSpans(spanBetween(lesser(p.minX(), q.minX()), greater(p.maxX(), q.maxX()),
                               horizontalSpan(p), horizontalSpan(q)),
                   spanBetween(lesser(p.minY(), q.minY()), greater(p.maxY(), q.maxY()),
                               verticalSpan(p), verticalSpan(q)));
}

Rect Rect::intersection(const Rect& other) const {
  if (isNull() || other.isNull()) return null();
  const Rect p = standardized();
  const Rect q = other.standardized();
  const double left = greater(p.minX(), q.minX());
  const double right = lesser(p.maxX(), q.maxX());
  const double top = greater(p.minY(), q.minY());
  const double bottom = lesser(p.maxY(), q.maxY());
  // Written so that NaN also gives null.
  if (!(left <= right) || !(top <= bottom)) return null();
  return fromSpans(spanBetween(left, right, horizontalSpan(p), horizontalSpan(q)),
                   spanBetween(top, bottom, verticalSpan(p), verticalSpan(q)));
}

bool Rect::contains(Point point) const {
  if (isNull()) return false;
  const Rect r = standardized();
  return point.x >= r.minX() && point.x < r.maxX() && point.y >= r.minY() && point.y < r.maxY();
}

bool Rect::contains(const Rect& other) const {
  if (isNull() || other.isNull()) return false;
  const Rect p = standardized();
  const Rect q = other.standardized();
  return p.minX() <= q.minX() && q.maxX() <= p.maxX() && p.minY() <= q.minY() &&
         q.maxY() <= p.maxY();
}

Rect Rect::insetBy(double dx, double dy) const {
  if (isNull()) return null();
  Rect r = standardized();
  r.origin.x += dx;
  r.origin.y += dy;
  r.size.width -= 2 * dx;
  r.size.height -= 2 * dy;
  if (!(r.size.width >= 0) || !(r.size.height >= 0)) return null();
  return r;
}

Rect Rect::offsetBy(double dx, double dy) const {
  if (isNull()) return null();
  Rect r = standardized();
  r.origin.x += dx;
  r.origin.y += dy;
  return r;
}

Rect Rect::integral() const {
  if (isNull()) return null();
  const Rect r = standardized();
  const double left = std::floor(r.minX());
  const double top = std::floor(r.minY());
  return {left, top, std::ceil(r.maxX()) - left, std::ceil(r.maxY()) - top};
}

Rect Rect::applying(const AffineTransform& t) const {
  if (isNull()) return null();
  const Rect r = standardized();
  if (t.b == 0 && t.c == 0) {
    // Axis-aligned: map origin and size directly rather than through corners.
    return Rect(t.a * r.origin.x + t.tx, t.d * r.origin.y + t.ty, t.a * r.size.width,
                t.d * r.size.height)
        .standardized();
  }
  const Point corners[] = {
      Point{r.minX(), r.minY()}.applying(t), Point{r.maxX(), r.minY()}.applying(t),
      Point{r.minX(), r.maxY()}.applying(t), Point{r.maxX(), r.maxY()}.applying(t)};
  double left = corners[0].x, right = corners[0].x;
  double top = corners[0].y, bottom = corners[0].y;
  for (const Point& corner : corners) {
    left = lesser(left, corner.x);
    right = greater(right, corner.x);
    top = lesser(top, corner.y);
    bottom = greater(bottom, corner.y);
  }
  return {left, top, right - left, bottom - top};
}

bool Rect::operator==(const Rect& other) const {
  return standardized().fieldsEqual(other.standardized());
}

}  // namespace quillmark
