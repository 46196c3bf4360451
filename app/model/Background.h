#pragma once

#include "app/model/Enumeration.h"
#include "app/model/Ink.h"

#include <optional>
#include <span>
#include <string_view>

namespace quillmark {

enum class ImageBorderStyle : int;
struct BackgroundBorderDesign;

// The backdrop painted behind a composed image. The raw value after the last
// case (26) stands for no backdrop wherever one may be absent. Several display
// names differ from the case names; the cases are what is stored.
enum class Background : int {
  ocean = 0,
  aurora = 1,
  sunset = 2,
  coral = 3,
  citrus = 4,
  midnight = 5,
  // No backdrop at all: no padding and no widescreen either.
  transparent = 6,
  solid = 7,
  blur = 8,
  lavender = 9,
  sky = 10,
  quillmark = 11,
  orbit = 12,
  dune = 13,
  holographic = 14,
  nocturne = 15,
  spectrum = 16,
  gold = 17,
  iridescent = 18,
  gilded = 19,
  chromatic = 20,
  opal = 21,
  electric = 22,
  alabaster = 23,
  boreal = 24,
  quicksilver = 25,
};

template <>
struct EnumerationRange<Background> {
  static constexpr int first = 0;
  static constexpr int count = 26;
};

std::string_view title(Background background);

// The sRGB colours the backdrop is painted from, in order.
std::span<const Ink> colorStops(Background background);

// The frame recipe that goes with the backdrop; none for transparent.
const std::optional<BackgroundBorderDesign>& borderDesign(Background background);

// The frame style selected with the backdrop: the style of its design, except
// that electric selects neon; none for transparent.
std::optional<ImageBorderStyle> pairedBorderStyle(Background background);

// The 23 backdrops the gallery offers; solid, blur and lavender are never
// offered but still decode, draw and pair.
std::span<const Background> backgroundPickerOrder();

}  // namespace quillmark
