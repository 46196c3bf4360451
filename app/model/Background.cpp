#include "app/model/Background.h"

#include "app/model/BackgroundBorderDesign.h"
#include "app/model/ImageBorderStyle.h"

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace quillmark {

namespace {

constexpr std::size_t backgroundCount = EnumerationRange<Background>::count;

constexpr Ink inkFromHex(std::uint32_t rgb) {
  return inkFromBytes(int((rgb >> 16) & 0xFF), int((rgb >> 8) & 0xFF), int(rgb & 0xFF));
}

std::size_t indexOf(Background background) {
  return static_cast<std::size_t>(rawValue(background));
}

using Stops = std::vector<std::uint32_t>;

const std::array<std::vector<Ink>, backgroundCount>& colorStopTable() {
  static const auto table = [] {
    const std::array<Stops, backgroundCount> hex{{
        {0x170D3D, 0x422083, 0x154A92, 0x081A37},
        {0x21103F, 0x7B319E, 0xCB695F, 0xF4B375},
        {0x1BBDF0, 0x2272B9},
        {0x8F67D7, 0xFF986D},
        {0x55BCCA, 0xABF7CF},
        {0x101A2D, 0x03070E},
        {},  // transparent: filled in below
        {0xEDF1F9, 0xEDF1F9},
        {0xEDF1F9, 0xEDF1F9},
        {0x705FFF, 0xD98AEA},
        {0x00C8F5, 0xD378F0},
        {0x247FD9, 0x4AA5FD, 0x78B9FE, 0xC7B8E8, 0xF4ADAB, 0xFFA67C, 0xFFD18A, 0xF8CEAB, 0xDCBED0,
         0x8BA8E8, 0x65A3F3, 0x64A6FA, 0x579EF8},
        {0x030A20, 0x0B2451, 0x124D8B, 0x031326},
        {0x081527, 0x365169, 0x8E918E, 0xCEBBA1},
        {0xFFE5F1, 0x87DAFF, 0x9672F6, 0xEDB2EF},
        {0x392266, 0x09112C, 0x0D1E49, 0xD9748E},
        {0x65D7FF, 0xFFD5B0, 0xAC8BF8, 0x318DFA},
        {0x8E6445, 0xF9DEB1, 0xBD9166, 0xFFE7B9},
        {0xC5BBCF, 0xECC9BF, 0xFFE1B3, 0xC8C1DD},
        {0x050D19, 0x203047, 0xD7A84C, 0xFFF0BB},
        {0x90D3BA, 0xD2F2DD, 0xF0FBF5, 0x8CD1CF},
        {0xF5D2F1, 0xC2EEF4, 0xDAC8FF, 0xFFF3D0},
        {0x050956, 0x133DDD, 0x00CBFF, 0x6560F2},
        {0xFAF8F5, 0xEDE8E0, 0xE2DCD2, 0xD8D0C4},
        {0x080C12, 0x0D131D},
        {0x111317, 0x181C22},
    }};
    std::array<std::vector<Ink>, backgroundCount> inks;
    for (std::size_t i = 0; i < backgroundCount; ++i) {
      for (std::uint32_t rgb : hex[i]) inks[i].push_back(inkFromHex(rgb));
    }
    inks[indexOf(Background::transparent)] = {Ink::clear, Ink::clear};
    return inks;
  }();
  return table;
}

BackgroundBorderDesign design(ImageBorderStyle style, Stops colors, std::vector<double> locations,
                              double angle, std::uint32_t outerColor, double outerOpacity,
                              std::uint32_t innerColor, double innerOpacity, double opacity,
                              double widthAt1000, double minimumWidth, double maximumWidth) {
  return BackgroundBorderDesign{style,      std::move(colors), std::move(locations), angle,
                                outerColor, outerOpacity,      innerColor,           innerOpacity,
                                opacity,    widthAt1000,       minimumWidth,         maximumWidth};
}

const std::array<std::optional<BackgroundBorderDesign>, backgroundCount>& designTable() {
  using S = ImageBorderStyle;
  static const auto table = [] {
    const std::vector<double> even{0, 0.5, 1};
    const BackgroundBorderDesign glassDesign =
        design(S::glass, {0xEDF1F9, 0xE4E9F3, 0xD0D6E2}, even, 135, 0xA4ADBF, 0.3, 0xFFFFFF, 0.6,
               0.95, 3, 1, 10);
    return std::array<std::optional<BackgroundBorderDesign>, backgroundCount>{{
        design(S::gradient, {0x8E78E0, 0xD66BBF, 0x4DA5E8}, even, 135, 0x6750C0, 0.3, 0xFFFFFF,
               0.35, 1, 9, 4, 22),
        design(S::gradient, {0x844578, 0xCB6374, 0xF5AC6A}, {0, 0.45, 1}, 45, 0x5A2C52, 0.25,
               0xFFE6D0, 0.4, 1, 9, 4, 22),
        design(S::stratosphere, {0x1886D8, 0x28A2EC, 0x49BEFA}, even, 180, 0x0D64A4, 0.35, 0xC4EDFF,
               0.4, 1, 8, 3, 20),
        design(S::solarFlare, {0x986595, 0xD67A88, 0xEC9380}, even, 135, 0x744571, 0.25, 0xFFF1EF,
               0.35, 1, 3, 1, 8),
        design(S::crispJade, {0x46BAA3, 0x64D3BC, 0x86E8D1}, even, 135, 0x309681, 0.3, 0xE3FCF6,
               0.4, 1, 3, 1, 8),
        design(S::premiumDark, {0x2A303C, 0x21252F, 0x181B22}, even, 180, 0x3F485A, 0.5, 0x63708A,
               0.4, 1, 11, 5, 26),
        std::nullopt,
        glassDesign,
        glassDesign,
        design(S::moonstone, {0x8C6EE6, 0xA886F5, 0xC4A4FD}, even, 135, 0x6C4DC4, 0.3, 0xF5F0FF,
               0.45, 1, 8, 3, 20),
        design(S::iceBlue, {0x2594F5, 0x5BA4F8, 0x9283F8}, even, 135, 0x1271C2, 0.3, 0xE5F0FF, 0.4,
               1, 4, 1, 10),
        design(S::gradient, {0x7CA4E6, 0xE29E7A, 0xF0BF85, 0x88A6DE}, {0, 0.4, 0.7, 1}, 125,
               0x587CB5, 0.3, 0xFFFFFF, 0.45, 1, 9, 4, 22),
        design(S::whiteFrame, {0xFFFFFF, 0xFFFFFF, 0xFFFFFF}, even, 90, 0xFFFFFF, 0, 0xFFFFFF, 0, 1,
               12, 4, 24),
        design(S::smokedQuartz, {0x444747, 0x6B6558, 0x928573}, even, 140, 0x2B2D2D, 0.4, 0xE4DDD2,
               0.35, 1, 10, 4, 24),
        design(S::glass, {0xE5ECFA, 0xECE3F6, 0xDAC4F7}, even, 145, 0xA89DC7, 0.35, 0xFFFFFF, 0.65,
               0.95, 3, 1, 10),
        design(S::velvetObsidian, {0x1B1E34, 0x2A2D4A, 0x9C6777}, {0, 0.4, 1}, 180, 0x101221, 0.5,
               0xE09FA9, 0.4, 1, 4, 2, 10),
        design(S::moonstone, {0xFAF3EE, 0xECEAF9, 0xC7B5F3}, {0, 0.45, 1}, 135, 0xA294BD, 0.3,
               0xFFFFFF, 0.65, 0.96, 7, 3, 18),
        design(S::champagneLuster, {0xD6BA96, 0xE8D4BA, 0xC5A47C}, even, 125, 0x92724A, 0.35,
               0xFFF5E7, 0.5, 1, 9, 4, 22),
        design(S::champagneLuster, {0xC9B7C8, 0xE9C4B3, 0xFFE2BB}, even, 135, 0xAA8F87, 0.35,
               0xFFF4E5, 0.45, 1, 9, 4, 22),
        design(S::gildedFlow, {0x1A1917, 0x443722, 0xC09B53, 0x1E1B17}, {0, 0.35, 0.75, 1}, 130,
               0x0B0A09, 0.6, 0xF7DF9E, 0.5, 1, 11, 5, 26),
        design(S::chromaticEdge, {0x89C9B8, 0xC9EDDD, 0xA3D9DB}, even, 135, 0x468E7B, 0.35,
               0xF2FFF6, 0.5, 1, 10, 4, 24),
        design(S::opalGlass, {0xDEE5FB, 0xF6DFE5, 0xFEF4D6, 0xD2ECF8}, {0, 0.35, 0.7, 1}, 120,
               0xAEAEC2, 0.3, 0xFFFFFF, 0.75, 0.94, 7, 3, 18),
        design(S::electricWave, {0x0B2E6E, 0x1C65EB, 0x02B8FF}, even, 135, 0x041535, 0.55, 0x69D3FF,
               0.55, 1, 10, 4, 24),
        design(S::porcelain, {0xFBF9F5, 0xFBF9F5, 0xFBF9F5}, even, 142, 0xDCD5C9, 0, 0xDCD5C9, 0, 1,
               6, 2, 16),
        design(S::aurora, {0x34D399, 0x8DCBCD, 0xC084FC}, even, 135, 0x157D75, 0, 0xC9B8F1, 0, 1, 8,
               3, 20),
        design(S::liquidPlatinum, {0xE2E8F0, 0x94A3B8, 0x475569, 0xCBD5E1}, {0, 0.34, 0.55, 1}, 135,
               0x475569, 0, 0xCBD5E1, 0, 1, 8, 3, 18),
    }};
  }();
  return table;
}

}  // namespace

std::string_view title(Background background) {
  static constexpr std::array<std::string_view, backgroundCount> titles{
      "Prism",       "Radiance", "Coastal",   "Coral",  "Mint",        "Midnight", "None",
      "Solid",       "Blur",     "Lavender",  "Sky",    "Quillmark",   "Orbit",    "Dune",
      "Holographic", "Nocturne", "Spectrum",  "Gold",   "Sunset",      "Gilded",   "Jade",
      "Opal",        "Electric", "Alabaster", "Boreal", "Quicksilver",
  };
  return titles[indexOf(background)];
}

std::span<const Ink> colorStops(Background background) {
  return colorStopTable()[indexOf(background)];
}

const std::optional<BackgroundBorderDesign>& borderDesign(Background background) {
  return designTable()[indexOf(background)];
}

std::optional<ImageBorderStyle> pairedBorderStyle(Background background) {
  if (background == Background::electric) return ImageBorderStyle::neon;
  const std::optional<BackgroundBorderDesign>& recipe = borderDesign(background);
  if (!recipe) return std::nullopt;
  return recipe->style;
}

std::span<const Background> backgroundPickerOrder() {
  using B = Background;
  static constexpr std::array<Background, 23> order{
      B::ocean,     B::aurora,    B::coral,      B::midnight,    B::citrus,      B::sky,
      B::quillmark, B::orbit,     B::dune,       B::holographic, B::transparent, B::nocturne,
      B::spectrum,  B::gold,      B::iridescent, B::gilded,      B::chromatic,   B::opal,
      B::electric,  B::alabaster, B::boreal,     B::quicksilver, B::sunset,
  };
  return order;
}

}  // namespace quillmark
