#pragma once

#include "app/model/Enumeration.h"
#include "app/model/Ink.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace quillmark {

// The ten colours of the colour picker, shown in raw order.
enum class AnnotationColorPreset : int {
  red = 0,
  orange = 1,
  yellow = 2,
  green = 3,
  magenta = 4,
  blue = 5,
  indigo = 6,
  teal = 7,
  charcoal = 8,
  white = 9,
};

template <>
struct EnumerationRange<AnnotationColorPreset> {
  static constexpr int first = 0;
  static constexpr int count = 10;
};

std::string_view title(AnnotationColorPreset preset);
// The 24-bit 0xRRGGBB value.
std::uint32_t hex(AnnotationColorPreset preset);
// "#RRGGBB", upper case.
std::string hexString(AnnotationColorPreset preset);
Ink ink(AnnotationColorPreset preset);

enum class AlphaComparison { compared, ignored };
// Red, green and blue within 1e-5 of the preset's and, unless ignored, alpha
// within 1e-5 of 1.
bool matches(AnnotationColorPreset preset, const Ink& ink,
             AlphaComparison alpha = AlphaComparison::compared);

}  // namespace quillmark
