#pragma once

#include "app/model/Enumeration.h"

#include <string_view>

namespace quillmark {

// Where a single watermark text sits: a 3 by 3 grid stored row by row.
enum class WatermarkPlacement : int {
  topLeft = 0,
  topCenter = 1,
  topRight = 2,
  centerLeft = 3,
  center = 4,
  centerRight = 5,
  bottomLeft = 6,
  bottomCenter = 7,
  bottomRight = 8,
};

template <>
struct EnumerationRange<WatermarkPlacement> {
  static constexpr int first = 0;
  static constexpr int count = 9;
};

// 0 top ... 2 bottom.
constexpr int row(WatermarkPlacement placement) {
  return rawValue(placement) / 3;
}
// 0 left ... 2 right.
constexpr int column(WatermarkPlacement placement) {
  return rawValue(placement) % 3;
}

std::string_view title(WatermarkPlacement placement);

}  // namespace quillmark
