#pragma once

#include "app/model/Enumeration.h"

#include <string_view>

namespace quillmark {

// Where the image sits on a widened canvas.
enum class WidescreenAlignment : int {
  left = 0,
  center = 1,
  right = 2,
};

template <>
struct EnumerationRange<WidescreenAlignment> {
  static constexpr int first = 0;
  static constexpr int count = 3;
};

std::string_view title(WidescreenAlignment alignment);

}  // namespace quillmark
