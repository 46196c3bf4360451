#pragma once

namespace quillmark {

// The matrix [a b 0; c d 0; tx ty 1] acting on row vectors, so a point maps to
// (a x + c y + tx, b x + d y + ty). Default-constructed it is the identity.
struct AffineTransform {
  double a = 1;
  double b = 0;
  double c = 0;
  double d = 1;
  double tx = 0;
  double ty = 0;

  bool operator==(const AffineTransform&) const = default;

  static constexpr AffineTransform identity() { return {}; }
  static constexpr AffineTransform translation(double tx, double ty) {
    return {1, 0, 0, 1, tx, ty};
  }
  static constexpr AffineTransform scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
  // Radians; positive angles turn the x axis towards the y axis.
  static AffineTransform rotation(double angle);

  // This transform followed by `other`.
  AffineTransform concatenating(const AffineTransform& other) const;
  // A transform that cannot be inverted (zero or non-finite determinant) is
  // returned unchanged, as Core Graphics does.
  AffineTransform inverted() const;
};

}  // namespace quillmark
