#pragma once

#include "app/model/Enumeration.h"

namespace quillmark {

// adaptive lets the renderer choose light or dark text from the image under
// the watermark; light and dark force one.
enum class WatermarkColorMode : int {
  adaptive = 0,
  light = 1,
  dark = 2,
};

template <>
struct EnumerationRange<WatermarkColorMode> {
  static constexpr int first = 0;
  static constexpr int count = 3;
};

}  // namespace quillmark
