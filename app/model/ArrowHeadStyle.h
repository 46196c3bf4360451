#pragma once

#include "app/model/Enumeration.h"

#include <string_view>

namespace quillmark {

// Head of an arrow.
enum class ArrowHeadStyle : int {
  filled = 0,
  open = 1,
  doubleEnded = 2,
  doubleOpen = 3,
  none = 4,
};

template <>
struct EnumerationRange<ArrowHeadStyle> {
  static constexpr int first = 0;
  static constexpr int count = 5;
};

std::string_view title(ArrowHeadStyle value);

// Open and double open.
bool isOpen(ArrowHeadStyle style);

}  // namespace quillmark
