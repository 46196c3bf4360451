#include "app/model/TextRotation.h"

#include <array>
#include <cmath>

namespace quillmark::TextRotation {

std::span<const double> quickAngles() {
  static constexpr std::array<double, 5> angles{0, -15, -7, 7, 15};
  return angles;
}

std::span<const double> snapAngles() {
  static constexpr std::array<double, 19> angles{-180, -150, -135, -120, -90, -45, -30, -15, -7, 0,
                                                 7,    15,   30,   45,   90,  120, 135, 150, 180};
  return angles;
}

double snapped(double degrees) {
  if (!std::isfinite(degrees)) return 0;
  if (degrees < -180) degrees = -180;
  if (degrees > 180) degrees = 180;
  double best = snapAngles().front();
  for (double angle : snapAngles()) {
    if (std::abs(angle - degrees) < std::abs(best - degrees)) best = angle;
  }
  return best;
}

}  // namespace quillmark::TextRotation
