#include "app/model/TextSizing.h"

#include <algorithm>
#include <cmath>

namespace quillmark::TextSizing {

namespace {

double shorter(double width, double height) {
  const double side = std::min(width, height);
  return std::isnan(width) || std::isnan(height) ? 0 : side;
}

}  // namespace

double shortSide(double width, double height) {
  return std::max(shorter(width, height), 1.0);
}

double minimumPercentFor(double width, double height, double density) {
  if (!std::isfinite(density)) density = 1;
  const double side = shorter(width, height);
  const double pixels = side >= 1 ? side * density : density;
  return std::max(minimumPixelSize / std::max(pixels, 1.0) * 100, minimumPercent);
}

double fontSize(double percent, double width, double height, double density) {
  if (!std::isfinite(percent)) percent = defaultPercent;
  return shortSide(width, height) * std::max(percent, minimumPercentFor(width, height, density)) /
         100;
}

double percent(double fontSize, double width, double height) {
  return fontSize / shortSide(width, height) * 100;
}

double initialBoxWidth(double fontSize) {
  return std::max(6 * fontSize, 280.0) * 5 / 3;
}

}  // namespace quillmark::TextSizing
