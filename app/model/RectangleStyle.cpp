#include "app/model/RectangleStyle.h"

#include "app/model/Clamping.h"
#include "platform/geometry/Rect.h"

#include <algorithm>
#include <cmath>

namespace quillmark::RectangleStyle {

double cornerRadius(double rounding, const Rect& rectangle) {
  double factor;
  if (!std::isfinite(rounding)) {
    factor = 0.28;
  } else if (rounding < 0) {
    factor = 0.08;
  } else {
    factor = std::min(rounding, 1.0) * 0.4 + 0.08;
  }
  const double shorterSide = std::min(rectangle.width(), rectangle.height());
  const double radius = shorterSide * factor;
  return std::isfinite(radius) ? std::max(radius, 4.0) : 4.0;
}

double clampedRounding(double rounding) {
  return clampedNumber(rounding, 0, 1, 0);
}

}  // namespace quillmark::RectangleStyle
