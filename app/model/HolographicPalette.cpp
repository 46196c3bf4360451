#include "app/model/HolographicPalette.h"

#include "app/model/Clamping.h"

#include <array>
#include <cmath>

namespace quillmark::HolographicPalette {

namespace {

struct Stop {
  double r, g, b;
};

constexpr std::array<Stop, 5> kPastels{
    {{1, 0.76, 0.9}, {0.84, 0.82, 1}, {0.75, 0.95, 1}, {1, 0.8, 0.96}, {0.6, 0.75, 1}}};

constexpr std::array kHueOffsets{0.12, 0.0, -0.2, 0.08, -0.1};
constexpr std::array kSaturationFactors{0.7, 0.9, 0.55, 0.65, 1.0};
constexpr std::array kBrightnessFactors{1.0, 0.96, 1.0, 0.99, 0.9};

double fractionalPart(double value) {
  return value - std::floor(value);
}

}  // namespace

std::vector<Ink> colors(const std::optional<Ink>& ink) {
  std::vector<Ink> result;
  result.reserve(kPastels.size());
  if (!ink) {
    for (const Stop& stop : kPastels) result.push_back(Ink{stop.r, stop.g, stop.b, 1});
    return result;
  }
  const HueSaturationBrightness hsb = ink->hueSaturationBrightness();
  if (hsb.saturation <= 0.05) {
    const double e = hsb.brightness * 0.45 + 0.55;
    for (const Stop& stop : kPastels) result.push_back(Ink{stop.r * e, stop.g * e, stop.b * e, 1});
    return result;
  }
  for (std::size_t i = 0; i < kPastels.size(); ++i) {
    const double hue = fractionalPart(hsb.hue + kHueOffsets[i] + 1);
    const double saturation =
        clampedNumber(hsb.saturation * kSaturationFactors[i] * 0.5, 0.18, 0.48, 0.18);
    const double brightness = kBrightnessFactors[i] * (hsb.brightness * 0.22 + 0.78);
    result.push_back(Ink::fromHueSaturationBrightness(hue, saturation, brightness, 1));
  }
  return result;
}

}  // namespace quillmark::HolographicPalette
