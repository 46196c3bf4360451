#pragma once

#include "app/model/Enumeration.h"
#include "app/model/Ink.h"

#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace quillmark {

// The gradients of the gradient banner styles.
enum class TextBannerGradient : int {
  spectrum = 0,
  aurora = 1,
  sunset = 2,
  ocean = 3,
  blueViolet = 4,
};

template <>
struct EnumerationRange<TextBannerGradient> {
  static constexpr int first = 0;
  static constexpr int count = 5;
};

std::string_view title(TextBannerGradient gradient);

// The colour stops, evenly spaced.
std::span<const Ink> colors(TextBannerGradient gradient);
// With a tint, three stops made from it instead: lightened 38 % toward white,
// the tint, and darkened to 55 %, all opaque.
std::vector<Ink> colors(TextBannerGradient gradient, const std::optional<Ink>& tint);

}  // namespace quillmark
