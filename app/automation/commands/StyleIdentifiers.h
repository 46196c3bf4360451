#pragma once

// The stable text identifiers through which assistants name the editor's
// enumerated styles, in requests and in every report. An identifier is the
// case's declared lower camel case name in lower snake case ("straightLine"
// gives "straight_line"); backdrops keep a few identifiers of their own.

#include "app/model/Enumeration.h"
#include "app/model/Forward.h"
#include "shared/automation/AutomationValue.h"

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quillmark::AutomationCatalog {

// The declared name of every case, in declaration order. Specialised for each
// enumeration that assistants use.
template <typename E>
std::span<const std::string_view> caseNames();

template <>
std::span<const std::string_view> caseNames<Tool>();
template <>
std::span<const std::string_view> caseNames<FreehandInkStyle>();
template <>
std::span<const std::string_view> caseNames<FreehandMode>();
template <>
std::span<const std::string_view> caseNames<HighlightStyle>();
template <>
std::span<const std::string_view> caseNames<ShapeBorderStyle>();
template <>
std::span<const std::string_view> caseNames<ArrowPathStyle>();
template <>
std::span<const std::string_view> caseNames<ArrowHeadStyle>();
template <>
std::span<const std::string_view> caseNames<ArrowPreset>();
template <>
std::span<const std::string_view> caseNames<CounterTreatment>();
template <>
std::span<const std::string_view> caseNames<TextAlignment>();
template <>
std::span<const std::string_view> caseNames<TextBannerGradient>();
template <>
std::span<const std::string_view> caseNames<RedactionTreatment>();
template <>
std::span<const std::string_view> caseNames<RedactionColor>();
template <>
std::span<const std::string_view> caseNames<ShadowElevation>();
template <>
std::span<const std::string_view> caseNames<TextBannerStyle>();
template <>
std::span<const std::string_view> caseNames<BannerIcon>();
template <>
std::span<const std::string_view> caseNames<ImageBorderStyle>();
template <>
std::span<const std::string_view> caseNames<Background>();
template <>
std::span<const std::string_view> caseNames<WidescreenAlignment>();
template <>
std::span<const std::string_view> caseNames<WatermarkPlacement>();
template <>
std::span<const std::string_view> caseNames<WatermarkType>();
template <>
std::span<const std::string_view> caseNames<WatermarkColorMode>();
template <>
std::span<const std::string_view> caseNames<WatermarkAppearance>();

// The identifier rule: each upper-case letter becomes "_" and the letter in
// lower case; everything else is copied.
std::string snakeCaseIdentifier(std::string_view caseName);

template <typename E>
std::string styleID(E value) {
  return snakeCaseIdentifier(caseNames<E>()[rawValue(value) - EnumerationRange<E>::first]);
}
// Backdrops have identifiers of their own: use backgroundID.
template <>
std::string styleID(Background) = delete;

// Throws UNSUPPORTED_STYLE "Unknown style. Use get_capabilities for valid IDs."
[[noreturn]] void throwUnsupportedStyle();

// The case whose identifier equals the value exactly (case-sensitive, not
// trimmed); none for anything else, a value that is no string too.
template <typename E>
std::optional<E> styleCase(const AutomationValue& value) {
  if (const std::string* text = value.string())
    for (E candidate : allCases<E>())
      if (styleID(candidate) == *text) return candidate;
  return std::nullopt;
}

// styleCase, or UNSUPPORTED_STYLE.
template <typename E>
E style(const AutomationValue& value) {
  if (const std::optional<E> found = styleCase<E>(value)) return *found;
  throwUnsupportedStyle();
}

// Tool identifier to tool, for all nine tools.
const std::map<std::string, Tool, std::less<>>& tools();

// The seven backdrops whose identifier is not their case name.
const std::map<Background, std::string_view>& backgroundIDOverrides();
std::string backgroundID(Background background);
// The backdrop of the picker order (the 23 offered) that the identifier names;
// none for any other text, the identifiers of backdrops never offered too.
std::optional<Background> offeredBackground(std::string_view identifier);

}  // namespace quillmark::AutomationCatalog
