#include "app/model/TextBannerGradient.h"

#include <array>

namespace quillmark {

namespace {

constexpr std::array kSpectrum{inkFromBytes(255, 149, 0), inkFromBytes(255, 45, 146),
                               inkFromBytes(94, 92, 230), inkFromBytes(10, 108, 255),
                               inkFromBytes(48, 209, 88)};
constexpr std::array kAurora{Ink{0.1, 0.95, 0.7, 1}, Ink{0.1, 0.65, 1, 1}, Ink{0.6, 0.15, 1, 1}};
constexpr std::array kSunset{Ink{1, 0.75, 0.15, 1}, Ink{1, 0.25, 0.4, 1}, Ink{0.55, 0.15, 0.9, 1}};
constexpr std::array kOcean{Ink{0, 0.9, 0.95, 1}, Ink{0.05, 0.45, 1, 1}, Ink{0.15, 0.15, 0.6, 1}};
constexpr std::array kBlueViolet{Ink{0.37, 0.13, 0.95, 1}, Ink{0.38, 0.09, 0.95, 1},
                                 Ink{0.23, 0.37, 0.96, 1}};

}  // namespace

std::string_view title(TextBannerGradient gradient) {
  switch (gradient) {
    case TextBannerGradient::spectrum:
      return "Spectrum";
    case TextBannerGradient::aurora:
      return "Aurora";
    case TextBannerGradient::sunset:
      return "Sunset";
    case TextBannerGradient::ocean:
      return "Ocean";
    case TextBannerGradient::blueViolet:
      return "Blue\u2013Purple";
  }
  return {};
}

std::span<const Ink> colors(TextBannerGradient gradient) {
  switch (gradient) {
    case TextBannerGradient::spectrum:
      return kSpectrum;
    case TextBannerGradient::aurora:
      return kAurora;
    case TextBannerGradient::sunset:
      return kSunset;
    case TextBannerGradient::ocean:
      return kOcean;
    case TextBannerGradient::blueViolet:
      return kBlueViolet;
  }
  return {};
}

std::vector<Ink> colors(TextBannerGradient gradient, const std::optional<Ink>& tint) {
  if (!tint) {
    const std::span<const Ink> stops = colors(gradient);
    return {stops.begin(), stops.end()};
  }
  const auto lightened = [](double c) { return c + (1 - c) * 0.38; };
  const auto darkened = [](double c) { return c * 0.55; };
  return {Ink{lightened(tint->r), lightened(tint->g), lightened(tint->b), 1},
          Ink{tint->r, tint->g, tint->b, 1},
          Ink{darkened(tint->r), darkened(tint->g), darkened(tint->b), 1}};
}

}  // namespace quillmark
