#pragma once

#include "platform/graphics/Color.h"

#include <span>
#include <vector>

namespace quillmark {

struct GradientStop {
  double location = 0;
  Color color;

  bool operator==(const GradientStop&) const = default;
};

// A gradient in sRGB. Colours are interpolated component by component with
// straight alpha, as Core Graphics does (not premultiplied), so a stop of
// another colour at alpha 0 tints the fade.
struct Gradient {
  // Locations 0...1 (others are clamped), in ascending order.
  std::vector<GradientStop> stops;

  bool operator==(const Gradient&) const = default;

  // Stops at evenly spaced locations, the first at 0 and the last at 1.
  static Gradient evenlySpaced(std::span<const Color> colors);
  // Colours at the given locations; the shorter list decides the count.
  static Gradient withLocations(std::span<const Color> colors, std::span<const double> locations);
};

}  // namespace quillmark
