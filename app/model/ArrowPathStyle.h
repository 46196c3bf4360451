#pragma once

#include "app/model/Enumeration.h"

#include <string_view>

namespace quillmark {

// Path of an arrow.
enum class ArrowPathStyle : int {
  standard = 0,
  curved = 1,
  angled = 2,
  dashed = 3,
};

template <>
struct EnumerationRange<ArrowPathStyle> {
  static constexpr int first = 0;
  static constexpr int count = 4;
};

std::string_view title(ArrowPathStyle value);

// Curved and angled.
bool isBent(ArrowPathStyle style);

}  // namespace quillmark
