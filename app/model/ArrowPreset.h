#pragma once

#include "app/model/Enumeration.h"

#include <string_view>

namespace quillmark {

// Ready-made arrow looks; each one's appearance is in ArrowAppearance.h.
enum class ArrowPreset : int {
  basic = 0,
  handDrawn = 1,
  cartoon = 2,
  marker = 3,
};

template <>
struct EnumerationRange<ArrowPreset> {
  static constexpr int first = 0;
  static constexpr int count = 4;
};

std::string_view title(ArrowPreset preset);

}  // namespace quillmark
