#include "app/model/CounterSizing.h"

#include "app/model/TextSizing.h"

#include <algorithm>
#include <cmath>

namespace quillmark::CounterSizing {

double defaultPercent(double width, double height, double density) {
  const double side = std::min(width, height);
  const double shortSide = TextSizing::shortSide(width, height);
  double size = side >= 1 ? side * minimumPercent / 100 : minimumPercent / 100;
  if (density >= 1) {
    size = std::max(size, minimumPixelSize / density);
  } else if (!(size > minimumPixelSize)) {
    return minimumPixelSize / shortSide * 100;
  }
  size = std::min(size, maximumSize);
  return size / shortSide * 100;
}

double maximumPercent(double width, double height) {
  return maximumSize / TextSizing::shortSide(width, height) * 100;
}

double sliderUpperBound(double width, double height, double density) {
  return 1.5 * std::ceil(defaultPercent(width, height, density));
}

double size(double percent, double width, double height, double density) {
  if (!std::isfinite(percent)) percent = fallbackPercent;
  const double base = std::max(percent, defaultPercent(width, height, density));
  return std::min(TextSizing::shortSide(width, height) * base / 100, maximumSize);
}

}  // namespace quillmark::CounterSizing
