#pragma once

#include "app/model/Enumeration.h"

#include <string_view>

namespace quillmark {

// Paragraph alignment of a text.
enum class TextAlignment : int {
  left = 0,
  center = 1,
  right = 2,
};

template <>
struct EnumerationRange<TextAlignment> {
  static constexpr int first = 0;
  static constexpr int count = 3;
};

std::string_view title(TextAlignment value);

}  // namespace quillmark
