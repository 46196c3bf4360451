#include "app/model/RedactionColor.h"

#include <array>

namespace quillmark {

namespace {

struct ColorTraits {
  std::string_view title;
  Ink ink;
};

const ColorTraits& traits(RedactionColor color) {
  static constexpr std::array<ColorTraits, 5> table{{
      {"Black", Ink{0, 0, 0, 1}},
      {"White", Ink{1, 1, 1, 1}},
      {"Charcoal", Ink{0.18, 0.18, 0.2, 1}},
      {"Red", Ink{1, 0.22, 0.3, 1}},
      {"Yellow", Ink{1, 214.0 / 255, 10.0 / 255, 1}},
  }};
  return table[static_cast<std::size_t>(rawValue(color))];
}

}  // namespace

std::string_view title(RedactionColor color) {
  return traits(color).title;
}

Ink ink(RedactionColor color) {
  return traits(color).ink;
}

Ink labelInk(RedactionColor color) {
  const Ink fill = ink(color);
  return Ink::contrastingLabelInk(fill.r, fill.g, fill.b);
}

}  // namespace quillmark
