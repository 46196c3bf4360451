#pragma once

#include "platform/geometry/Point.h"
#include "platform/geometry/Rect.h"
#include "platform/geometry/Size.h"

#include <optional>

namespace quillmark {

class KeyedValue;
class ValueReader;

// The ellipse fitted to a closed freehand stroke (see FreehandSmoothing).
struct FreehandEllipse {
  Point center;
  // The two semi-axes before rotation.
  Size radius;
  // Of the width axis, radians.
  double rotation = 0;
  // How far the drawn stroke is replaced by the ellipse, 0...1.
  std::optional<double> blend;
  // Parametric angle where the drawn outline starts, radians.
  std::optional<double> startAngle;
  // Direction of the drawn outline.
  std::optional<bool> clockwise;

  bool operator==(const FreehandEllipse&) const = default;

  // Finite, with |centre| at most 1,000,000 and radii in (0, 1,000,000). Only
  // a valid ellipse is measured or drawn.
  bool isValid() const;
  // Blend absent, not finite, or at least 1.
  bool isFullBlend() const;
  // 1 when absent or not finite, else clamped to 0...1.
  double resolvedBlend() const;
  // The bounding box of the rotated ellipse.
  Rect bounds() const;
  // The point at parametric angle t (radians).
  Point pointAt(double t) const;

  // {"center": [x, y], "radius": [w, h], "rotation", then "blend",
  // "startAngle" and "clockwise" only when present}.
  KeyedValue encode() const;
  static FreehandEllipse decode(const ValueReader& reader);
};

}  // namespace quillmark
