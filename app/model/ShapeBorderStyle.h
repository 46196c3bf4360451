#pragma once

#include "app/model/Enumeration.h"

#include <string_view>

namespace quillmark {

// Outline style of rectangles and circles.
enum class ShapeBorderStyle : int {
  solid = 0,
  dashed = 1,
  dotted = 2,
  handDrawn = 3,
};

template <>
struct EnumerationRange<ShapeBorderStyle> {
  static constexpr int first = 0;
  static constexpr int count = 4;
};

std::string_view title(ShapeBorderStyle value);

// Dashed and dotted: the styles that need a minimum width to stay visible.
bool isPatterned(ShapeBorderStyle style);

}  // namespace quillmark
