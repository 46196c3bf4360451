#pragma once

#include "app/model/Enumeration.h"

namespace quillmark {

// One text at a grid position, or the text repeated over the picture.
enum class WatermarkType : int {
  single = 0,
  tiled = 1,
};

template <>
struct EnumerationRange<WatermarkType> {
  static constexpr int first = 0;
  static constexpr int count = 2;
};

}  // namespace quillmark
