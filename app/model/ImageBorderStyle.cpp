#include "app/model/ImageBorderStyle.h"

#include "app/model/Background.h"

#include <algorithm>
#include <array>
#include <vector>

namespace quillmark {

namespace {

constexpr std::size_t styleCount = EnumerationRange<ImageBorderStyle>::count;

struct StyleTraits {
  std::string_view title;
  std::string_view summary;
  std::vector<Background> additionalPairings;
};

std::size_t indexOf(ImageBorderStyle style) {
  return static_cast<std::size_t>(rawValue(style));
}

const StyleTraits& traits(ImageBorderStyle style) {
  using B = Background;
  static const std::array<StyleTraits, styleCount> table{{
      {"Gradient", "Muted peach, rose and blue", {B::coral, B::quillmark, B::aurora}},
      {"Vivid Glow", "Pale lavender with a soft exterior halo", {B::midnight, B::nocturne}},
      {"Aurora", "Frosted seafoam and lilac band", {B::citrus, B::sky}},
      {"Glass", "Translucent frosted band", {B::holographic, B::opal, B::solid, B::blur}},
      {"Soft Light", "Soft white diffusion", {B::midnight, B::nocturne}},
      {"Neon", "Sharp luminous violet band", {B::midnight, B::electric}},
      {"Premium Dark", "Broad flat graphite mat", {B::aurora, B::dune, B::sky}},
      {"Prism", "Subtle pearl spectrum", {B::ocean, B::sky, B::iridescent}},
      {"Chrome", "Crisp neutral silver with a brushed highlight", {B::sunset, B::orbit}},
      {"Champagne", "Warm satin champagne", {B::dune, B::gold}},
      {"Porcelain", "Soft matte ivory", {B::sky, B::coral}},
      {"Double Line",
       "Two fine outlines with an open background channel",
       {B::midnight, B::iridescent}},
      {"Gilded Flow", "Quiet charcoal with a trace of gold artwork", {B::gilded, B::dune}},
      {"Jade Edge", "Soft jade with a trace of green glass artwork", {B::chromatic, B::iridescent}},
      {"Opal Glass", "Pale pearl with a soft opal tint", {B::opal, B::holographic}},
      {"Electric Wave", "Muted cobalt with a subtle cyan tint", {B::electric, B::orbit}},
      {"Ice Blue", "Thin translucent icy-blue edge", {B::ocean, B::orbit}},
      {"Moonstone", "Fine pearl with a lavender-blue tint", {B::ocean, B::holographic}},
      {"Champagne Luster", "Warm satin champagne", {B::gold, B::dune}},
      {"Velvet Obsidian",
       "Violet-black velvet with a broad plum sheen",
       {B::nocturne, B::midnight}},
      {"Solar Flare", "Fine muted copper line", {B::aurora, B::coral}},
      {"Crisp Jade", "Sharp solid jade line", {B::citrus}},
      {"Stratosphere", "Solid blue band", {B::sky, B::sunset}},
      {"Diffraction", "Charcoal with a fine muted spectrum accent", {B::quillmark, B::spectrum}},
      {"Liquid Platinum",
       "Crisp neutral silver with a brushed highlight",
       {B::orbit, B::iridescent, B::midnight}},
      {"Smoked Quartz", "Flat smoky taupe mat", {B::holographic, B::opal, B::quillmark}},
      {"White Frame",
       "Wide matte white with a separate outer outline",
       {B::midnight, B::ocean, B::iridescent, B::spectrum}},
  }};
  return table[indexOf(style)];
}

std::vector<Background> collectPairedBackgrounds(ImageBorderStyle style) {
  std::vector<Background> paired;
  for (Background background : backgroundPickerOrder()) {
    if (pairedBorderStyle(background) == style) paired.push_back(background);
  }
  for (Background background : traits(style).additionalPairings) {
    if (std::find(paired.begin(), paired.end(), background) == paired.end()) {
      paired.push_back(background);
    }
  }
  return paired;
}

std::vector<std::optional<ImageBorderStyle>> buildPickerItems() {
  using S = ImageBorderStyle;
  std::vector<std::optional<ImageBorderStyle>> items;
  for (ImageBorderStyle style : allCases<ImageBorderStyle>()) {
    switch (style) {
      case S::chrome:
      case S::electricWave:
      case S::moonstone:
      case S::whiteFrame:
        break;
      case S::champagne:
        items.emplace_back(S::moonstone);
        break;
      case S::diffraction:
        items.emplace_back(S::whiteFrame);
        break;
      default:
        items.emplace_back(style);
    }
  }
  const auto trailing = imageBorderTrailingGroup();
  std::erase_if(items, [&](const std::optional<ImageBorderStyle>& item) {
    return std::find(trailing.begin(), trailing.end(), *item) != trailing.end();
  });
  items.insert(items.end(), trailing.begin(), trailing.end());
  constexpr std::size_t nonePosition = 10;
  items.insert(items.begin() + std::ptrdiff_t(std::min(nonePosition, items.size())), std::nullopt);
  return items;
}

}  // namespace

std::string_view title(ImageBorderStyle style) {
  return traits(style).title;
}

std::string_view summary(ImageBorderStyle style) {
  return traits(style).summary;
}

std::optional<Background> matchingBackground(ImageBorderStyle style) {
  switch (style) {
    case ImageBorderStyle::gildedFlow:
      return Background::gilded;
    case ImageBorderStyle::chromaticEdge:
      return Background::chromatic;
    case ImageBorderStyle::opalGlass:
      return Background::opal;
    case ImageBorderStyle::electricWave:
      return Background::electric;
    default:
      return std::nullopt;
  }
}

std::span<const Background> pairedBackgrounds(ImageBorderStyle style) {
  static const auto table = [] {
    std::array<std::vector<Background>, styleCount> lists;
    for (ImageBorderStyle each : allCases<ImageBorderStyle>()) {
      lists[indexOf(each)] = collectPairedBackgrounds(each);
    }
    return lists;
  }();
  return table[indexOf(style)];
}

std::string pairingDescription(ImageBorderStyle style) {
  std::string names;
  for (Background background : pairedBackgrounds(style)) {
    if (!names.empty()) names += " and ";
    names += title(background);
  }
  if (names.empty()) return std::string(title(style));
  return std::string(summary(style)) + ". Pairs with " + names + ".";
}

std::span<const ImageBorderStyle> imageBorderTrailingGroup() {
  using S = ImageBorderStyle;
  static constexpr std::array<ImageBorderStyle, 4> group{S::champagneLuster, S::velvetObsidian,
                                                         S::liquidPlatinum, S::smokedQuartz};
  return group;
}

std::span<const std::optional<ImageBorderStyle>> imageBorderPickerItems() {
  static const std::vector<std::optional<ImageBorderStyle>> items = buildPickerItems();
  return items;
}

}  // namespace quillmark
