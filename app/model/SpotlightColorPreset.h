#pragma once

#include "app/model/Enumeration.h"
#include "app/model/Ink.h"

#include <string_view>

namespace quillmark {

// The colour choices of the spotlight tool. Not stored: a spotlight keeps inks.
enum class SpotlightColorPreset : int {
  yellow = 0,
  green = 1,
  red = 2,
  orange = 3,
  cyan = 4,
  magenta = 5,
};

template <>
struct EnumerationRange<SpotlightColorPreset> {
  static constexpr int first = 0;
  static constexpr int count = 6;
};

std::string_view title(SpotlightColorPreset preset);
Ink ink(SpotlightColorPreset preset);
// Red, green and blue within 1e-5 of the preset's; alpha is not looked at.
bool matches(SpotlightColorPreset preset, const Ink& ink);

}  // namespace quillmark
