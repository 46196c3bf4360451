#pragma once

#include <cmath>

namespace quillmark {

// The model's clamp: a number that is not finite becomes the fallback, then the
// result is limited to minimum...maximum.
inline double clampedNumber(double value, double minimum, double maximum, double fallback) {
  if (!std::isfinite(value)) value = fallback;
  if (value < minimum) return minimum;
  if (value > maximum) return maximum;
  return value;
}

}  // namespace quillmark
