#include "app/model/ShapeBorderSizing.h"

#include <algorithm>
#include <cmath>

namespace quillmark::ShapeBorderSizing {

namespace {

double positiveOrOne(double value) {
  return std::isfinite(value) && value > 0 ? value : 1;
}

}  // namespace

double minimumWidth(Tool tool, ShapeBorderStyle style, double zoom, double strokeScale,
                    double density, double backingScale) {
  if (!isShape(tool) || !isPatterned(style)) return 1;
  zoom = positiveOrOne(zoom);
  strokeScale = positiveOrOne(strokeScale);
  density = positiveOrOne(density);

  const bool dotted = style == ShapeBorderStyle::dotted;
  const bool circle = tool == Tool::circle;
  const double base = dotted ? 3 : 2;
  const double gap = dotted ? 4 : 3;
  const double length = dotted ? (circle ? 2.5 : 2.25) : (circle ? 1.75 : 1.5);

  const double lengthTerm =
      std::isfinite(backingScale) && backingScale > 0 ? std::max(length, gap / backingScale) : gap;
  const double width = std::max(lengthTerm / (zoom * strokeScale), base / (strokeScale * density));
  if (!std::isfinite(width)) return maximumWidth;
  return std::clamp(std::ceil(width * 10) / 10, 1.0, maximumWidth);
}

}  // namespace quillmark::ShapeBorderSizing
