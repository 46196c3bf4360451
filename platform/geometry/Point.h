#pragma once

namespace quillmark {

struct AffineTransform;

struct Point {
  double x = 0;
  double y = 0;

  bool operator==(const Point&) const = default;

  // x' = a x + c y + tx, y' = b x + d y + ty.
  Point applying(const AffineTransform& transform) const;
};

// Euclidean distance, computed with hypot so large coordinates do not overflow.
double distance(Point from, Point to);

}  // namespace quillmark
