#pragma once

#include "app/model/Enumeration.h"

namespace quillmark {

// The visual treatment of a watermark.
enum class WatermarkAppearance : int {
  subtle = 0,
  standard = 1,
};

template <>
struct EnumerationRange<WatermarkAppearance> {
  static constexpr int first = 0;
  static constexpr int count = 2;
};

}  // namespace quillmark
