#include "app/model/Background.h"
#include "app/model/BackgroundBorderDesign.h"
#include "app/model/EnumerationCoding.h"
#include "app/model/ImageBorderStyle.h"

#include "platform/coding/KeyedReader.h"
#include "platform/coding/KeyedValue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmark {
namespace {

using B = Background;
using S = ImageBorderStyle;

struct BackdropRow {
  Background background;
  std::string_view title;
  // 1-based position in the gallery, 0 when not offered.
  int pickerPosition;
  std::optional<ImageBorderStyle> pairedStyle;
};

const std::vector<BackdropRow>& backdropRows() {
  static const std::vector<BackdropRow> rows = {
      {B::ocean, "Prism", 1, S::gradient},
      {B::aurora, "Radiance", 2, S::gradient},
      {B::sunset, "Coastal", 23, S::stratosphere},
      {B::coral, "Coral", 3, S::solarFlare},
      {B::citrus, "Mint", 5, S::crispJade},
      {B::midnight, "Midnight", 4, S::premiumDark},
      {B::transparent, "None", 11, std::nullopt},
      {B::solid, "Solid", 0, S::glass},
      {B::blur, "Blur", 0, S::glass},
      {B::lavender, "Lavender", 0, S::moonstone},
      {B::sky, "Sky", 6, S::iceBlue},
      {B::quillmark, "Quillmark", 7, S::gradient},
      {B::orbit, "Orbit", 8, S::whiteFrame},
      {B::dune, "Dune", 9, S::smokedQuartz},
      {B::holographic, "Holographic", 10, S::glass},
      {B::nocturne, "Nocturne", 12, S::velvetObsidian},
      {B::spectrum, "Spectrum", 13, S::moonstone},
      {B::gold, "Gold", 14, S::champagneLuster},
      {B::iridescent, "Sunset", 15, S::champagneLuster},
      {B::gilded, "Gilded", 16, S::gildedFlow},
      {B::chromatic, "Jade", 17, S::chromaticEdge},
      {B::opal, "Opal", 18, S::opalGlass},
      {B::electric, "Electric", 19, S::neon},
      {B::alabaster, "Alabaster", 20, S::porcelain},
      {B::boreal, "Boreal", 21, S::aurora},
      {B::quicksilver, "Quicksilver", 22, S::liquidPlatinum},
  };
  return rows;
}

TEST(BackgroundTest, CasesTitlesPickerAndPairings) {
  const auto cases = allCases<Background>();
  const auto& rows = backdropRows();
  ASSERT_EQ(cases.size(), rows.size());
  const auto picker = backgroundPickerOrder();
  EXPECT_EQ(picker.size(), 23u);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const BackdropRow& row = rows[i];
    SCOPED_TRACE(std::string(row.title));
    EXPECT_EQ(cases[i], row.background);
    EXPECT_EQ(rawValue(row.background), int(i));
    EXPECT_EQ(title(row.background), row.title);
    EXPECT_EQ(pairedBorderStyle(row.background), row.pairedStyle);
    const auto found = std::find(picker.begin(), picker.end(), row.background);
    const int position = found == picker.end() ? 0 : int(found - picker.begin()) + 1;
    EXPECT_EQ(position, row.pickerPosition);
    EXPECT_EQ(decodeEnumeration<Background>(ValueReader(encodeEnumeration(row.background))),
              row.background);
  }
  EXPECT_EQ(fromRawValue<Background>(25), B::quicksilver);
  EXPECT_EQ(fromRawValue<Background>(26), std::nullopt);
  EXPECT_EQ(fromRawValue<Background>(-1), std::nullopt);
  EXPECT_THROW(decodeEnumeration<Background>(ValueReader(KeyedValue(26))), DecodingError);
}

TEST(BackgroundTest, ColorStops) {
  for (Background background : allCases<Background>()) {
    SCOPED_TRACE(std::string(title(background)));
    const auto stops = colorStops(background);
    ASSERT_GE(stops.size(), 2u);
    for (const Ink& ink : stops) {
      EXPECT_EQ(ink.a, background == B::transparent ? 0 : 1);
    }
  }
  const auto transparent = colorStops(B::transparent);
  EXPECT_EQ(std::vector<Ink>(transparent.begin(), transparent.end()),
            (std::vector<Ink>{Ink::clear, Ink::clear}));
  const auto quillmark = colorStops(B::quillmark);
  ASSERT_EQ(quillmark.size(), 13u);
  EXPECT_EQ(quillmark.front(), inkFromBytes(0x24, 0x7F, 0xD9));
  EXPECT_EQ(quillmark.back(), inkFromBytes(0x57, 0x9E, 0xF8));
  const auto ocean = colorStops(B::ocean);
  EXPECT_EQ(std::vector<Ink>(ocean.begin(), ocean.end()),
            (std::vector<Ink>{inkFromBytes(0x17, 0x0D, 0x3D), inkFromBytes(0x42, 0x20, 0x83),
                              inkFromBytes(0x15, 0x4A, 0x92), inkFromBytes(0x08, 0x1A, 0x37)}));
  EXPECT_EQ(colorStops(B::solid)[0], colorStops(B::blur)[0]);
}

TEST(BackgroundTest, BorderDesigns) {
  for (Background background : allCases<Background>()) {
    SCOPED_TRACE(std::string(title(background)));
    const std::optional<BackgroundBorderDesign>& recipe = borderDesign(background);
    if (background == B::transparent) {
      EXPECT_FALSE(recipe.has_value());
      continue;
    }
    ASSERT_TRUE(recipe.has_value());
    // Electric's own design is electricWave, yet choosing it selects neon.
    if (background == B::electric) {
      EXPECT_EQ(recipe->style, S::electricWave);
    } else {
      EXPECT_EQ(std::optional(recipe->style), pairedBorderStyle(background));
    }
    ASSERT_EQ(recipe->colors.size(), recipe->locations.size());
    EXPECT_EQ(recipe->locations.front(), 0);
    EXPECT_EQ(recipe->locations.back(), 1);
    EXPECT_TRUE(std::is_sorted(recipe->locations.begin(), recipe->locations.end()));
    EXPECT_LE(recipe->minimumWidth, recipe->widthAt1000);
    EXPECT_LE(recipe->widthAt1000, recipe->maximumWidth);
  }
  EXPECT_EQ(borderDesign(B::ocean), (BackgroundBorderDesign{S::gradient,
                                                            {0x8E78E0, 0xD66BBF, 0x4DA5E8},
                                                            {0, 0.5, 1},
                                                            135,
                                                            0x6750C0,
                                                            0.3,
                                                            0xFFFFFF,
                                                            0.35,
                                                            1,
                                                            9,
                                                            4,
                                                            22}));
  EXPECT_EQ(borderDesign(B::opal), (BackgroundBorderDesign{S::opalGlass,
                                                           {0xDEE5FB, 0xF6DFE5, 0xFEF4D6, 0xD2ECF8},
                                                           {0, 0.35, 0.7, 1},
                                                           120,
                                                           0xAEAEC2,
                                                           0.3,
                                                           0xFFFFFF,
                                                           0.75,
                                                           0.94,
                                                           7,
                                                           3,
                                                           18}));
  EXPECT_EQ(borderDesign(B::solid), borderDesign(B::blur));
  EXPECT_NE(borderDesign(B::solid), borderDesign(B::holographic));
}

struct BorderRow {
  ImageBorderStyle style;
  std::string_view title;
  std::string_view summary;
  std::optional<Background> matching;
  std::vector<Background> paired;
};

TEST(ImageBorderStyleTest, CasesTitlesAndPairings) {
  const std::vector<BorderRow> rows = {
      {S::gradient,
       "Gradient",
       "Muted peach, rose and blue",
       {},
       {B::ocean, B::aurora, B::quillmark, B::coral}},
      {S::vividGlow,
       "Vivid Glow",
       "Pale lavender with a soft exterior halo",
       {},
       {B::midnight, B::nocturne}},
      {S::aurora, "Aurora", "Frosted seafoam and lilac band", {}, {B::boreal, B::citrus, B::sky}},
      {S::glass,
       "Glass",
       "Translucent frosted band",
       {},
       {B::holographic, B::opal, B::solid, B::blur}},
      {S::softLight, "Soft Light", "Soft white diffusion", {}, {B::midnight, B::nocturne}},
      {S::neon, "Neon", "Sharp luminous violet band", {}, {B::electric, B::midnight}},
      {S::premiumDark,
       "Premium Dark",
       "Broad flat graphite mat",
       {},
       {B::midnight, B::aurora, B::dune, B::sky}},
      {S::prism, "Prism", "Subtle pearl spectrum", {}, {B::ocean, B::sky, B::iridescent}},
      {S::chrome,
       "Chrome",
       "Crisp neutral silver with a brushed highlight",
       {},
       {B::sunset, B::orbit}},
      {S::champagne, "Champagne", "Warm satin champagne", {}, {B::dune, B::gold}},
      {S::porcelain, "Porcelain", "Soft matte ivory", {}, {B::alabaster, B::sky, B::coral}},
      {S::doubleLine,
       "Double Line",
       "Two fine outlines with an open background channel",
       {},
       {B::midnight, B::iridescent}},
      {S::gildedFlow,
       "Gilded Flow",
       "Quiet charcoal with a trace of gold artwork",
       B::gilded,
       {B::gilded, B::dune}},
      {S::chromaticEdge,
       "Jade Edge",
       "Soft jade with a trace of green glass artwork",
       B::chromatic,
       {B::chromatic, B::iridescent}},
      {S::opalGlass,
       "Opal Glass",
       "Pale pearl with a soft opal tint",
       B::opal,
       {B::opal, B::holographic}},
      {S::electricWave,
       "Electric Wave",
       "Muted cobalt with a subtle cyan tint",
       B::electric,
       {B::electric, B::orbit}},
      {S::iceBlue, "Ice Blue", "Thin translucent icy-blue edge", {}, {B::sky, B::ocean, B::orbit}},
      {S::moonstone,
       "Moonstone",
       "Fine pearl with a lavender-blue tint",
       {},
       {B::spectrum, B::ocean, B::holographic}},
      {S::champagneLuster,
       "Champagne Luster",
       "Warm satin champagne",
       {},
       {B::gold, B::iridescent, B::dune}},
      {S::velvetObsidian,
       "Velvet Obsidian",
       "Violet-black velvet with a broad plum sheen",
       {},
       {B::nocturne, B::midnight}},
      {S::solarFlare, "Solar Flare", "Fine muted copper line", {}, {B::coral, B::aurora}},
      {S::crispJade, "Crisp Jade", "Sharp solid jade line", {}, {B::citrus}},
      {S::stratosphere, "Stratosphere", "Solid blue band", {}, {B::sunset, B::sky}},
      {S::diffraction,
       "Diffraction",
       "Charcoal with a fine muted spectrum accent",
       {},
       {B::quillmark, B::spectrum}},
      {S::liquidPlatinum,
       "Liquid Platinum",
       "Crisp neutral silver with a brushed highlight",
       {},
       {B::quicksilver, B::orbit, B::iridescent, B::midnight}},
      {S::smokedQuartz,
       "Smoked Quartz",
       "Flat smoky taupe mat",
       {},
       {B::dune, B::holographic, B::opal, B::quillmark}},
      {S::whiteFrame,
       "White Frame",
       "Wide matte white with a separate outer outline",
       {},
       {B::orbit, B::midnight, B::ocean, B::iridescent, B::spectrum}},
  };
  const auto cases = allCases<ImageBorderStyle>();
  ASSERT_EQ(cases.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const BorderRow& row = rows[i];
    SCOPED_TRACE(std::string(row.title));
    EXPECT_EQ(cases[i], row.style);
    EXPECT_EQ(rawValue(row.style), int(i));
    EXPECT_EQ(title(row.style), row.title);
    EXPECT_EQ(summary(row.style), row.summary);
    EXPECT_EQ(matchingBackground(row.style), row.matching);
    const auto paired = pairedBackgrounds(row.style);
    EXPECT_EQ(std::vector<Background>(paired.begin(), paired.end()), row.paired);
  }
  EXPECT_EQ(fromRawValue<ImageBorderStyle>(26), S::whiteFrame);
  EXPECT_EQ(fromRawValue<ImageBorderStyle>(27), std::nullopt);
  EXPECT_THROW(decodeEnumeration<ImageBorderStyle>(ValueReader(KeyedValue(27))), DecodingError);
}

TEST(ImageBorderStyleTest, PairingDescriptions) {
  EXPECT_EQ(pairingDescription(S::neon),
            "Sharp luminous violet band. Pairs with Electric and Midnight.");
  EXPECT_EQ(pairingDescription(S::crispJade), "Sharp solid jade line. Pairs with Mint.");
  // Display names, not case names: ocean is "Prism" and iridescent "Sunset".
  EXPECT_EQ(pairingDescription(S::whiteFrame),
            "Wide matte white with a separate outer outline. Pairs with Orbit and Midnight and "
            "Prism and Sunset and Spectrum.");
  // Styles the gallery does not offer still describe themselves.
  EXPECT_EQ(pairingDescription(S::electricWave),
            "Muted cobalt with a subtle cyan tint. Pairs with Electric and Orbit.");
  EXPECT_EQ(pairingDescription(S::diffraction),
            "Charcoal with a fine muted spectrum accent. Pairs with Quillmark and Spectrum.");
}

TEST(ImageBorderStyleTest, PickerItemsAndTrailingGroup) {
  const auto trailing = imageBorderTrailingGroup();
  EXPECT_EQ(std::vector<ImageBorderStyle>(trailing.begin(), trailing.end()),
            (std::vector<ImageBorderStyle>{S::champagneLuster, S::velvetObsidian, S::liquidPlatinum,
                                           S::smokedQuartz}));
  const std::optional<ImageBorderStyle> none;
  const std::vector<std::optional<ImageBorderStyle>> expected = {
      S::gradient,
      S::vividGlow,
      S::aurora,
      S::glass,
      S::softLight,
      S::neon,
      S::premiumDark,
      S::prism,
      S::moonstone,
      S::porcelain,
      none,
      S::doubleLine,
      S::gildedFlow,
      S::chromaticEdge,
      S::opalGlass,
      S::iceBlue,
      S::solarFlare,
      S::crispJade,
      S::stratosphere,
      S::whiteFrame,
      S::champagneLuster,
      S::velvetObsidian,
      S::liquidPlatinum,
      S::smokedQuartz,
  };
  const auto items = imageBorderPickerItems();
  EXPECT_EQ(std::vector<std::optional<ImageBorderStyle>>(items.begin(), items.end()), expected);
  for (ImageBorderStyle hidden : {S::chrome, S::champagne, S::electricWave, S::diffraction}) {
    EXPECT_EQ(std::find(items.begin(), items.end(), hidden), items.end()) << title(hidden);
  }
}

}  // namespace
}  // namespace quillmark
