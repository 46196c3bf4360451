#pragma once

#include "app/model/Enumeration.h"

#include <string_view>

namespace quillmark {

// Look of a highlight.
enum class HighlightStyle : int {
  clean = 0,
  handmade = 1,
};

template <>
struct EnumerationRange<HighlightStyle> {
  static constexpr int first = 0;
  static constexpr int count = 2;
};

std::string_view title(HighlightStyle value);

}  // namespace quillmark
