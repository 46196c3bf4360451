#include "app/model/SpotlightColorPreset.h"

#include <array>
#include <cmath>

namespace quillmark {

namespace {

struct PresetTraits {
  std::string_view title;
  Ink ink;
};

const PresetTraits& traits(SpotlightColorPreset preset) {
  static constexpr std::array<PresetTraits, 6> table{{
      {"Yellow", Ink{1, 1, 0.25, 1}},
      {"Green", Ink{0.3, 1, 0.35, 1}},
      {"Red", Ink{1, 0.2, 0.3, 1}},
      {"Orange", Ink{1, 0.6, 0.15, 1}},
      {"Cyan", Ink{0.1, 0.9, 1, 1}},
      {"Magenta", Ink{1, 0.2, 0.85, 1}},
  }};
  return table[static_cast<std::size_t>(rawValue(preset))];
}

bool near(double a, double b) {
  return std::abs(a - b) < 1e-5;
}

}  // namespace

std::string_view title(SpotlightColorPreset preset) {
  return traits(preset).title;
}

Ink ink(SpotlightColorPreset preset) {
  return traits(preset).ink;
}

bool matches(SpotlightColorPreset preset, const Ink& candidate) {
  const Ink reference = ink(preset);
  return near(candidate.r, reference.r) && near(candidate.g, reference.g) &&
         near(candidate.b, reference.b);
}

}  // namespace quillmark
