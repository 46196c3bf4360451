#pragma once

#include "platform/geometry/Point.h"
#include "platform/geometry/Size.h"

#include <limits>

namespace quillmark {

struct AffineTransform;

// A rectangle with Core Graphics semantics. The null rectangle (origin at
// +infinity) stands for "no rectangle" and is distinct from an empty one (zero
// width or height). Sizes may be negative; every query and operation works on
// the standardised rectangle, and every operation returns a standardised one.
struct Rect {
  Point origin;
  Size size;

  constexpr Rect() = default;
  constexpr Rect(Point origin, Size size) : origin(origin), size(size) {}
  constexpr Rect(double x, double y, double width, double height)
      : origin{x, y}, size{width, height} {}

  static constexpr Rect null() {
    constexpr double infinity = std::numeric_limits<double>::infinity();
    return {infinity, infinity, 0, 0};
  }
  // The rectangle that contains every other: origin -max/2, size max.
  static constexpr Rect infinite() {
    constexpr double largest = std::numeric_limits<double>::max();
    return {-largest / 2, -largest / 2, largest, largest};
  }

  bool isNull() const {
    constexpr double infinity = std::numeric_limits<double>::infinity();
    return origin.x == infinity || origin.y == infinity;
  }
  // True for the null rectangle and for zero width or height.
  bool isEmpty() const { return isNull() || size.width == 0 || size.height == 0; }
  bool isInfinite() const { return fieldsEqual(infinite()); }

  // Negative sizes flipped so the origin is the minimum corner; null stays null.
  Rect standardized() const {
    if (isNull()) return null();
    Rect result = *this;
    if (result.size.width < 0) {
      result.origin.x += result.size.width;
      result.size.width = -result.size.width;
    }
    if (result.size.height < 0) {
      result.origin.y += result.size.height;
      result.size.height = -result.size.height;
    }
    return result;
  }

  double minX() const { return standardized().origin.x; }
  double minY() const { return standardized().origin.y; }
  double width() const { return standardized().size.width; }
  double height() const { return standardized().size.height; }
  double midX() const {
    Rect r = standardized();
    return r.origin.x + r.size.width / 2;
  }
  double midY() const {
    Rect r = standardized();
    return r.origin.y + r.size.height / 2;
  }
  double maxX() const {
    Rect r = standardized();
    return r.origin.x + r.size.width;
  }
  double maxY() const {
    Rect r = standardized();
    return r.origin.y + r.size.height;
  }

  // The smallest rectangle containing both; a null rectangle is passed over, an
  // empty non-null one still counts.
  Rect unionWith(const Rect& other) const;
  // Null when the rectangles do not meet (or either is null). Rectangles that
  // only share an edge meet in an empty, non-null rectangle.
  Rect intersection(const Rect& other) const;
  // True when the intersection is not null, so sharing an edge counts.
  bool intersects(const Rect& other) const { return !intersection(other).isNull(); }
  // Minimum edges inside, maximum edges outside.
  bool contains(Point point) const;
  // True when `other` lies within this rectangle, edges included. A null
  // rectangle contains nothing and is contained in nothing.
  bool contains(const Rect& other) const;

  // Moves each edge inwards by dx and dy (outwards when negative); null when
  // that leaves a negative width or height.
  Rect insetBy(double dx, double dy) const;
  Rect offsetBy(double dx, double dy) const;
  // The smallest rectangle with whole-number edges that contains this one.
  Rect integral() const;
  // The bounding box of the four transformed corners; null stays null.
  Rect applying(const AffineTransform& transform) const;

  // Core Graphics' rectangle equality: the standardised rectangles compare
  // field by field, so (0, 0, 10, 10) equals (10, 10, -10, -10).
  bool operator==(const Rect& other) const;
  // Equality of the stored fields as they stand, without standardising.
  bool fieldsEqual(const Rect& other) const { return origin == other.origin && size == other.size; }
};

}  // namespace quillmark
