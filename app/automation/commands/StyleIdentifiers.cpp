/*
 * Holds the case names of the style enumerations and derives from them the identifiers assistants
 * use. A name is tied to its case by position alone, so each table must follow the order of its
 * enumeration. Names are kept in camel case and turned into snake case on demand. Backgrounds take
 * a further step: a few have an identifier unrelated to their case name, and looking one up is
 * limited to those the picker offers.
 */
#include "app/automation/commands/StyleIdentifiers.h"

#include "app/model/ArrowHeadStyle.h"
#include "app/model/ArrowPathStyle.h"
#include "app/model/ArrowPreset.h"
#include "app/model/Background.h"
#include "app/model/BannerIcon.h"
#include "app/model/CounterTreatment.h"
#include "app/model/FreehandInkStyle.h"
#include "app/model/FreehandMode.h"
#include "app/model/HighlightStyle.h"
#include "app/model/ImageBorderStyle.h"
#include "app/model/RedactionColor.h"
#include "app/model/RedactionTreatment.h"
#include "app/model/ShadowElevation.h"
#include "app/model/ShapeBorderStyle.h"
#include "app/model/TextAlignment.h"
#include "app/model/TextBannerGradient.h"
#include "app/model/TextBannerStyle.h"
#include "app/model/Tool.h"
#include "app/model/WatermarkAppearance.h"
#include "app/model/WatermarkColorMode.h"
#include "app/model/WatermarkPlacement.h"
#include "app/model/WatermarkType.h"
#include "app/model/WidescreenAlignment.h"
#include "shared/automation/AutomationFailure.h"

#include <array>

namespace quillmark::AutomationCatalog {

namespace {

using Names = std::span<const std::string_view>;

// A table must name every case of its enumeration, no more.
template <typename E, std::size_t N>
Names namesOf(const std::array<std::string_view, N>& names) {
  // Compares the number of names, not their order: two swapped names still compile and silently
  // exchange their identifiers. A case added to an enumeration stops the build here until its name
  // is added too.
  static_assert(N == EnumerationRange<E>::count);
  return names;
}

}  // namespace

template <>
Names caseNames<Tool>() {
  // Static, because the returned span merely points at the array; a local one would be gone when
  // the function returns. The same holds for every table below.
  static constexpr auto names =
      std::to_array<std::string_view>({"arrow", "text", "rectangle", "counter", "circle",
                                       "spotlight", "redact", "highlight", "freehand"});
  return namesOf<Tool>(names);
}

template <>
Names caseNames<FreehandInkStyle>() {
  // "atomicGlow" is the one name here that changes in snake case, to "atomic_glow".
  static constexpr auto names = std::to_array<std::string_view>(
      {"pen", "marker", "pencil", "dashed", "calligraphy", "atomicGlow"});
  return namesOf<FreehandInkStyle>(names);
}

template <>
Names caseNames<FreehandMode>() {
  static constexpr auto names = std::to_array<std::string_view>({"freehand", "straightLine"});
  return namesOf<FreehandMode>(names);
}

template <>
Names caseNames<HighlightStyle>() {
  // Markup layout sends "clean" for its highlights, so renaming it here means changing it there.
  static constexpr auto names = std::to_array<std::string_view>({"clean", "handmade"});
  return namesOf<HighlightStyle>(names);
}

template <>
Names caseNames<ShapeBorderStyle>() {
  // "handDrawn" becomes "hand_drawn", the border markup layout asks for under the treatment of
  // that name.
  static constexpr auto names =
      std::to_array<std::string_view>({"solid", "dashed", "dotted", "handDrawn"});
  return namesOf<ShapeBorderStyle>(names);
}

template <>
Names caseNames<ArrowPathStyle>() {
  static constexpr auto names =
      std::to_array<std::string_view>({"standard", "curved", "angled", "dashed"});
  return namesOf<ArrowPathStyle>(names);
}

template <>
Names caseNames<ArrowHeadStyle>() {
  // "none" is an ordinary case with its own position, not a mark for a missing value.
  static constexpr auto names =
      std::to_array<std::string_view>({"filled", "open", "doubleEnded", "doubleOpen", "none"});
  return namesOf<ArrowHeadStyle>(names);
}

template <>
Names caseNames<ArrowPreset>() {
  // Markup layout gives its callout arrows "hand_drawn", which is the second name here in snake
  // case.
  static constexpr auto names =
      std::to_array<std::string_view>({"basic", "handDrawn", "cartoon", "marker"});
  return namesOf<ArrowPreset>(names);
}

template <>
Names caseNames<CounterTreatment>() {
  static constexpr auto names = std::to_array<std::string_view>(
      {"filledCircle", "outlineCircle", "filledSquare", "outlineSquare", "pin"});
  return namesOf<CounterTreatment>(names);
}

template <>
Names caseNames<TextAlignment>() {
  static constexpr auto names = std::to_array<std::string_view>({"left", "center", "right"});
  return namesOf<TextAlignment>(names);
}

template <>
Names caseNames<TextBannerGradient>() {
  // "aurora", "sunset" and "ocean" are also background cases, but the background overrides do not
  // apply to these.
  static constexpr auto names =
      std::to_array<std::string_view>({"spectrum", "aurora", "sunset", "ocean", "blueViolet"});
  return namesOf<TextBannerGradient>(names);
}

template <>
Names caseNames<RedactionTreatment>() {
  // Markup layout depends on "solid" here and on "black" among the redaction colours below.
  static constexpr auto names = std::to_array<std::string_view>({"solid", "labeled", "pattern"});
  return namesOf<RedactionTreatment>(names);
}

template <>
Names caseNames<RedactionColor>() {
  static constexpr auto names =
      std::to_array<std::string_view>({"black", "white", "charcoal", "red", "yellow"});
  return namesOf<RedactionColor>(names);
}

template <>
Names caseNames<ShadowElevation>() {
  static constexpr auto names =
      std::to_array<std::string_view>({"none", "subtle", "floating", "sticker", "custom"});
  return namesOf<ShadowElevation>(names);
}

template <>
Names caseNames<TextBannerStyle>() {
  // Read the pairs across, not down: "none", "white", "pink", "blue" and so on. A new name must go
  // where its case stands in the enumeration, even if that shifts every later pair.
  static constexpr auto names =
      std::to_array<std::string_view>({"none",           "white",
                                       "pink",           "blue",
                                       "outline",        "filled",
                                       "gradientBorder", "gradientFill",
                                       "shadow",         "glow",
                                       "pill",           "sticky",
                                       "warning",        "ribbon",
                                       "caption",        "solid",
                                       "bracket",        "underline",
                                       "cornerFold",     "tape",
                                       "handwritten",    "holographic",
                                       "neon",           "glass",
                                       "titleClassic",   "titleInfo",
                                       "titleSoft",      "titleHighlight",
                                       "titleSuccess",   "gradientText",
                                       "markerNote",     "lockCard",
                                       "comicBurst",     "retroLetterpress"});
  return namesOf<TextBannerStyle>(names);
}

template <>
Names caseNames<BannerIcon>() {
  // The order is that of the enumeration, neither alphabetical nor by theme, so sorting this list
  // would give icons each other's names.
  static constexpr auto names = std::to_array<std::string_view>(
      {"info",         "sparkle",  "document",  "checkmark", "lock",     "warning",    "error",
       "questionMark", "star",     "link",      "cursor",    "arrowUp",  "arrowRight", "pin",
       "eye",          "message",  "comment",   "mail",      "camera",   "image",      "calendar",
       "clock",        "target",   "bell",      "heart",     "thumbsUp", "thumbsDown", "flag",
       "gear",         "location", "lightbulb", "bookmark",  "tag",      "folder",     "download",
       "upload",       "shield"});
  return namesOf<BannerIcon>(names);
}

template <>
Names caseNames<ImageBorderStyle>() {
  // "prism" and "aurora" name borders here. As a background identifier, "prism" stands for
  // Background::ocean, so the two sets must not be mixed.
  static constexpr auto names = std::to_array<std::string_view>(
      {"gradient",     "vividGlow",   "aurora",       "glass",           "softLight",
       "neon",         "premiumDark", "prism",        "chrome",          "champagne",
       "porcelain",    "doubleLine",  "gildedFlow",   "chromaticEdge",   "opalGlass",
       "electricWave", "iceBlue",     "moonstone",    "champagneLuster", "velvetObsidian",
       "solarFlare",   "crispJade",   "stratosphere", "diffraction",     "liquidPlatinum",
       "smokedQuartz", "whiteFrame"});
  return namesOf<ImageBorderStyle>(names);
}

template <>
Names caseNames<Background>() {
  // Case names, not always what assistants see: backgroundIDOverrides replaces seven of them.
  // backgroundID indexes this table by raw value, so the order matters directly.
  static constexpr auto names = std::to_array<std::string_view>(
      {"ocean",       "aurora",   "sunset",    "coral",  "citrus",     "midnight", "transparent",
       "solid",       "blur",     "lavender",  "sky",    "quillmark",  "orbit",    "dune",
       "holographic", "nocturne", "spectrum",  "gold",   "iridescent", "gilded",   "chromatic",
       "opal",        "electric", "alabaster", "boreal", "quicksilver"});
  return namesOf<Background>(names);
}

template <>
Names caseNames<WidescreenAlignment>() {
  // The same words as for text alignment, but a separate table, since each enumeration needs its
  // own specialisation.
  static constexpr auto names = std::to_array<std::string_view>({"left", "center", "right"});
  return namesOf<WidescreenAlignment>(names);
}

template <>
Names caseNames<WatermarkPlacement>() {
  // Row by row from the top, left to right within each row; the middle one is plain "center".
  static constexpr auto names =
      std::to_array<std::string_view>({"topLeft", "topCenter", "topRight", "centerLeft", "center",
                                       "centerRight", "bottomLeft", "bottomCenter", "bottomRight"});
  return namesOf<WatermarkPlacement>(names);
}

template <>
Names caseNames<WatermarkType>() {
  static constexpr auto names = std::to_array<std::string_view>({"single", "tiled"});
  return namesOf<WatermarkType>(names);
}

template <>
Names caseNames<WatermarkColorMode>() {
  static constexpr auto names = std::to_array<std::string_view>({"adaptive", "light", "dark"});
  return namesOf<WatermarkColorMode>(names);
}

template <>
Names caseNames<WatermarkAppearance>() {
  static constexpr auto names = std::to_array<std::string_view>({"subtle", "standard"});
  return namesOf<WatermarkAppearance>(names);
}

// Puts an underscore before each ASCII capital and lowers it: "gradientBorder" gives
// "gradient_border". A name must therefore start in lower case, or its identifier would start with
// an underscore, and adjacent capitals would be split one by one. Digits and other characters pass
// unchanged.
std::string snakeCaseIdentifier(std::string_view caseName) {
  std::string identifier;
  // Room for four added underscores; a name with more would simply make the string grow.
  identifier.reserve(caseName.size() + 4);
  for (char character : caseName) {
    if (character >= 'A' && character <= 'Z') {
      identifier += '_';
      identifier += static_cast<char>(character - 'A' + 'a');
    } else {
      identifier += character;
    }
  }
  return identifier;
}

// Does not return, so a lookup that finds nothing can end with this call. The message names no
// value, and the failure is final for the same arguments.
void throwUnsupportedStyle() {
  throw AutomationFailure("UNSUPPORTED_STYLE", "Unknown style. Use get_capabilities for valid IDs.",
                          Committed::no, Retryable::no);
}

// The transparent comparison lets callers look up a string_view without building a string.
const std::map<std::string, Tool, std::less<>>& tools() {
  // Built on the first call, which the language makes safe between threads, and unchanged
  // afterwards, so the returned reference stays valid.
  static const auto table = [] {
    std::map<std::string, Tool, std::less<>> byIdentifier;
    // emplace keeps the first entry for a key, so two tools with the same identifier would leave
    // the later one out of reach.
    for (Tool tool : allCases<Tool>()) byIdentifier.emplace(styleID(tool), tool);
    return byIdentifier;
  }();
  return table;
}

// Note the chain: Background::sunset is "coastal", and "sunset" means Background::iridescent.
// Dropping the first of these overrides alone would give two backgrounds the same identifier.
const std::map<Background, std::string_view>& backgroundIDOverrides() {
  static const std::map<Background, std::string_view> overrides{
      {Background::ocean, "prism"},      {Background::aurora, "radiance"},
      {Background::sunset, "coastal"},   {Background::citrus, "mint"},
      {Background::transparent, "none"}, {Background::iridescent, "sunset"},
      {Background::chromatic, "jade"},
  };
  return overrides;
}

std::string backgroundID(Background background) {
  const auto& overrides = backgroundIDOverrides();
  if (const auto found = overrides.find(background); found != overrides.end())
    return std::string(found->second);
  // No background name holds a capital at present, so a background without an override keeps its
  // case name: Background::dune is "dune".
  return snakeCaseIdentifier(caseNames<Background>()[rawValue(background)]);
}

// Compares the final identifiers, so a replaced case name such as "ocean" finds nothing. A
// background left out of the picker's order is not found either, even by its correct identifier.
std::optional<Background> offeredBackground(std::string_view identifier) {
  for (Background background : backgroundPickerOrder())
    if (backgroundID(background) == identifier) return background;
  // An unknown identifier is reported as empty and not thrown, which leaves the choice of failure
  // to the caller.
  return std::nullopt;
}

}  // namespace quillmark::AutomationCatalog
