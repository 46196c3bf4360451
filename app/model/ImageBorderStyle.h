#pragma once

#include "app/model/Enumeration.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quillmark {

enum class Background : int;

// The decorative frame around a framed image. The raw value after the last
// case (27) stands for no border wherever a style may be absent.
enum class ImageBorderStyle : int {
  gradient = 0,
  vividGlow = 1,
  aurora = 2,
  glass = 3,
  softLight = 4,
  neon = 5,
  premiumDark = 6,
  prism = 7,
  chrome = 8,
  champagne = 9,
  porcelain = 10,
  doubleLine = 11,
  gildedFlow = 12,
  chromaticEdge = 13,
  opalGlass = 14,
  electricWave = 15,
  iceBlue = 16,
  moonstone = 17,
  champagneLuster = 18,
  velvetObsidian = 19,
  solarFlare = 20,
  crispJade = 21,
  stratosphere = 22,
  diffraction = 23,
  liquidPlatinum = 24,
  smokedQuartz = 25,
  whiteFrame = 26,
};

template <>
struct EnumerationRange<ImageBorderStyle> {
  static constexpr int first = 0;
  static constexpr int count = 27;
};

std::string_view title(ImageBorderStyle style);
// A short description of the frame's look.
std::string_view summary(ImageBorderStyle style);

// The backdrop drawn as part of the frame: gildedFlow, chromaticEdge,
// opalGlass and electricWave have one, every other style none.
std::optional<Background> matchingBackground(ImageBorderStyle style);

// The backdrops the style goes with: the offered backdrops that select it,
// in gallery order, then its further pairings.
std::span<const Background> pairedBackgrounds(ImageBorderStyle style);

// The tooltip of the style: its summary and the backdrops it pairs with
// ("… Pairs with A and B."), or its title when it pairs with none.
std::string pairingDescription(ImageBorderStyle style);

// champagneLuster, velvetObsidian, liquidPlatinum, smokedQuartz: shown as a
// group of their own after the others.
std::span<const ImageBorderStyle> imageBorderTrailingGroup();

// The border gallery's 24 entries; an absent entry is None. chrome,
// champagne, electricWave and diffraction are not offered, yet compositions
// holding them still decode and draw.
std::span<const std::optional<ImageBorderStyle>> imageBorderPickerItems();

}  // namespace quillmark
