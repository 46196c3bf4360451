#include "app/model/NeonBorderPalette.h"

#include <array>
#include <cmath>

namespace quillmark::NeonBorderPalette {

namespace {

constexpr std::array kTube{Ink{1, 0.02, 0.78, 1}, Ink{0.5, 0.05, 1, 1}, Ink{0.05, 0.3, 1, 1},
                           Ink{0, 0.9, 1, 1}};
constexpr std::array kHueOffsets{-0.18, 0.0, 0.16, 0.34};

}  // namespace

std::vector<Ink> colors(const std::optional<Ink>& ink) {
  std::vector<Ink> result(kTube.begin(), kTube.end());
  if (!ink) return result;
  const HueSaturationBrightness hsb = ink->hueSaturationBrightness();
  if (!(hsb.saturation > 0.05)) {
    for (Ink& stop : result) stop.a = ink->a;
    return result;
  }
  // Not below 0.82 and 0.92: a tube is always vivid.
  const double saturation = hsb.saturation > 0.82 ? hsb.saturation : 0.82;
  const double brightness = hsb.brightness > 0.92 ? hsb.brightness : 0.92;
  for (std::size_t i = 0; i < kHueOffsets.size(); ++i) {
    const double hue = hsb.hue + kHueOffsets[i] + 1;
    result[i] =
        Ink::fromHueSaturationBrightness(hue - std::floor(hue), saturation, brightness, ink->a);
  }
  return result;
}

Ink coreInk(const std::optional<Ink>& ink, bool strong) {
  if (!ink) return strong ? Ink{0.82, 0.91, 1, 0.9} : Ink{0.9, 0.92, 1, 1};
  const double k = strong ? 0.2 : 0.14;
  const auto lifted = [k](double c) { return 1 - k + k * c; };
  return Ink{lifted(ink->r), lifted(ink->g), lifted(ink->b), strong ? 0.9 * ink->a : ink->a};
}

}  // namespace quillmark::NeonBorderPalette
