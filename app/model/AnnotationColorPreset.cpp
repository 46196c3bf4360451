#include "app/model/AnnotationColorPreset.h"

#include <array>
#include <cmath>
#include <cstdio>

namespace quillmark {

namespace {

struct PresetTraits {
  std::string_view title;
  std::uint32_t hex;
};

const PresetTraits& traits(AnnotationColorPreset preset) {
  static constexpr std::array<PresetTraits, 10> table{{
      {"Red", 0xFF3B30},
      {"Orange", 0xFF9500},
      {"Yellow", 0xFFD60A},
      {"Green", 0x30D158},
      {"Magenta", 0xFF2D92},
      {"Blue", 0x0A6CFF},
      {"Indigo", 0x5E5CE6},
      {"Teal", 0x0E9AA7},
      {"Charcoal", 0x1C1C1E},
      {"White", 0xFFFFFF},
  }};
  return table[static_cast<std::size_t>(rawValue(preset))];
}

bool near(double a, double b) {
  return std::abs(a - b) < 1e-5;
}

}  // namespace

std::string_view title(AnnotationColorPreset preset) {
  return traits(preset).title;
}

std::uint32_t hex(AnnotationColorPreset preset) {
  return traits(preset).hex;
}

std::string hexString(AnnotationColorPreset preset) {
  char text[8];
  std::snprintf(text, sizeof text, "#%06X", static_cast<unsigned>(hex(preset)));
  return text;
}

Ink ink(AnnotationColorPreset preset) {
  const std::uint32_t value = hex(preset);
  return Ink{double((value >> 16) & 0xFF) / 255, double((value >> 8) & 0xFF) / 255,
             double(value & 0xFF) / 255, 1};
}

bool matches(AnnotationColorPreset preset, const Ink& candidate, AlphaComparison alpha) {
  const Ink reference = ink(preset);
  return near(candidate.r, reference.r) && near(candidate.g, reference.g) &&
         near(candidate.b, reference.b) &&
         (alpha == AlphaComparison::ignored || near(candidate.a, 1));
}

}  // namespace quillmark
