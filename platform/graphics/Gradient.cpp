#include "platform/graphics/Gradient.h"

#include <algorithm>

namespace quillmark {

Gradient Gradient::evenlySpaced(std::span<const Color> colors) {
  Gradient gradient;
  const std::size_t count = colors.size();
  for (std::size_t i = 0; i < count; ++i) {
    const double location = count > 1 ? static_cast<double>(i) / static_cast<double>(count - 1) : 0;
    gradient.stops.push_back({location, colors[i]});
  }
  return gradient;
}

Gradient Gradient::withLocations(std::span<const Color> colors, std::span<const double> locations) {
  Gradient gradient;
  const std::size_t count = std::min(colors.size(), locations.size());
  for (std::size_t i = 0; i < count; ++i) gradient.stops.push_back({locations[i], colors[i]});
  return gradient;
}

}  // namespace quillmark
