#include "platform/geometry/Point.h"

#include "platform/geometry/AffineTransform.h"

#include <cmath>

namespace quillmark {

Point Point::applying(const AffineTransform& t) const {
  return {t.a * x + t.c * y + t.tx, t.b * x + t.d * y + t.ty};
}

double distance(Point from, Point to) {
  return std::hypot(to.x - from.x, to.y - from.y);
}

}  // namespace quillmark
