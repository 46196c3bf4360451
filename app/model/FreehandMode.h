#pragma once

#include "app/model/Enumeration.h"

namespace quillmark {

// Whether a freehand stroke is drawn as drawn or as a straight line.
enum class FreehandMode : int {
  freehand = 0,
  straightLine = 1,
};

template <>
struct EnumerationRange<FreehandMode> {
  static constexpr int first = 0;
  static constexpr int count = 2;
};

}  // namespace quillmark
