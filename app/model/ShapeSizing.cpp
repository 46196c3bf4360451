#include "app/model/ShapeSizing.h"

#include <algorithm>
#include <cmath>

namespace quillmark::ShapeSizing {

namespace {

double atLeastOne(double value) {
  return std::isnan(value) ? 1 : std::max(value, 1.0);
}

}  // namespace

double scale(double sliderValue) {
  if (!std::isfinite(sliderValue)) return 1;
  return std::exp2(sliderValue / 50);
}

double sliderValue(double size, double baseSize) {
  return std::log2(atLeastOne(size) / atLeastOne(baseSize)) * 50;
}

}  // namespace quillmark::ShapeSizing
