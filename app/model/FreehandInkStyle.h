#pragma once

#include "app/model/Enumeration.h"

#include <span>
#include <string_view>

namespace quillmark {

// Ink style of a freehand stroke.
enum class FreehandInkStyle : int {
  pen = 0,
  marker = 1,
  pencil = 2,
  dashed = 3,
  calligraphy = 4,
  atomicGlow = 5,
};

template <>
struct EnumerationRange<FreehandInkStyle> {
  static constexpr int first = 0;
  static constexpr int count = 6;
};

std::string_view title(FreehandInkStyle value);

// The order of the ink style picker (dashed comes last).
std::span<const FreehandInkStyle> freehandInkStylePickerOrder();

}  // namespace quillmark
