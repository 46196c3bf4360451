/*
 * Answers lookups from one constant table of settings: which row an identifier names, whether a
 * tool takes it and which bounds hold for that tool. annotationSetting finds rows through an index
 * built on first use, and accepts builds on it. options works from a row's kind and lists the
 * values to choose among. Rows and options are joined only by the spelling of the kind, so an
 * enumeration's name must read the same in both places.
 */
#include "app/automation/commands/AnnotationSettingCatalogue.h"

#include "app/automation/commands/StyleIdentifiers.h"
#include "app/model/ArrowHeadStyle.h"
#include "app/model/ArrowPathStyle.h"
#include "app/model/ArrowPreset.h"
#include "app/model/BannerIcon.h"
#include "app/model/CounterTreatment.h"
#include "app/model/FreehandInkStyle.h"
#include "app/model/FreehandMode.h"
#include "app/model/HighlightStyle.h"
#include "app/model/RedactionColor.h"
#include "app/model/RedactionTreatment.h"
#include "app/model/ShapeBorderStyle.h"
#include "app/model/TextAlignment.h"
#include "app/model/TextBannerGradient.h"
#include "app/model/TextBannerStyle.h"

#include <array>
#include <map>

namespace quillmark::AutomationCatalog {

namespace {

using Range = AutomationArgumentRange;
using T = Tool;

// The count is part of the type: a row too many does not compile, but a row too few leaves an
// empty one at the end, so change the number together with the list. A row only makes a setting
// known. applySetting needs a reader for the same identifier, and an enumeration also needs its
// line in options. Number rows carry a range because the readers take their bounds from here. The
// order of the rows has no bearing on the order in which settings are applied.
constexpr std::array<AnnotationSetting, 77> settingList{{
    {"freehand_style", "FreehandInkStyle", {T::freehand}, std::nullopt},
    {"freehand_mode", "FreehandMode", {T::freehand}, std::nullopt},
    {"freehand_glow", SettingKind::number, {T::freehand}, Range{0, 1}},
    {"freehand_opacity", SettingKind::number, {T::freehand}, Range{0, 1}},
    {"freehand_smoothing", SettingKind::number, {T::freehand}, Range{0, 1}},
    {"freehand_glow_color", SettingKind::optionalColor, {T::freehand}, std::nullopt},
    {"freehand_inner_color", SettingKind::optionalColor, {T::freehand}, std::nullopt},
    {"highlight_color", SettingKind::color, {T::highlight}, std::nullopt},
    {"highlight_intensity", SettingKind::number, {T::highlight}, Range{0, 1}},
    {"highlight_style", "HighlightStyle", {T::highlight}, std::nullopt},
    {"highlight_snap", SettingKind::boolean, {T::highlight}, std::nullopt},
    {"banner_title_color", SettingKind::optionalColor, {T::text}, std::nullopt},
    {"banner_icon", SettingKind::bannerIcon, {T::text}, std::nullopt},
    {"banner_icon_visible", SettingKind::boolean, {T::text}, std::nullopt},
    {"shape_kind", SettingKind::shapeKind, {T::rectangle, T::circle}, std::nullopt},
    {"shape_glow", SettingKind::number, {T::rectangle, T::circle}, Range{0, 1}},
    {"shape_opacity", SettingKind::number, {T::rectangle, T::circle}, Range{0, 1}},
    {"banner_icon_color", SettingKind::optionalColor, {T::text}, std::nullopt},
    {"banner_border_color", SettingKind::optionalColor, {T::text}, std::nullopt},
    {"text_backdrop", SettingKind::optionalColor, {T::text}, std::nullopt},
    {"text_backdrop_rounding", SettingKind::number, {T::text}, Range{0, 1}},
    {"handwriting_weight", SettingKind::optionalBoolean, {T::text}, std::nullopt},
    {"shape_border_style", "ShapeBorderStyle", {T::rectangle, T::circle}, std::nullopt},
    {"arrow_glow_color", SettingKind::optionalColor, {T::arrow}, std::nullopt},
    {"arrow_glow_amount", SettingKind::number, {T::arrow}, Range{0, 1}},
    {"arrow_stroke", SettingKind::boolean, {T::arrow}, std::nullopt},
    {"arrow_length", SettingKind::number, {T::arrow}, Range{1, 1000000}},
    {"arrow_rotation", SettingKind::number, {T::arrow}, Range{-90, 90}},
    {"arrow_path", "ArrowPathStyle", {T::arrow}, std::nullopt},
    {"arrow_curvature", SettingKind::number, {T::arrow}, Range{0, 0.6}},
    {"arrow_straighten", SettingKind::number, {T::arrow}, Range{0, 1}},
    {"arrow_shadow", SettingKind::boolean, {T::arrow}, std::nullopt},
    {"arrow_glow", SettingKind::boolean, {T::arrow}, std::nullopt},
    {"color",
     SettingKind::color,
     {T::arrow, T::text, T::rectangle, T::circle, T::counter, T::spotlight, T::highlight,
      T::freehand},
     std::nullopt},
    {"font", SettingKind::font, {T::text}, std::nullopt},
    {"size", SettingKind::number, {T::text, T::counter}, Range{1, 1000}},
    {"text_scale", SettingKind::number, {T::text}, Range{3, 24}},
    {"counter_scale", SettingKind::number, {T::counter}, Range{0.1, 200}},
    {"width",
     SettingKind::number,
     {T::arrow, T::rectangle, T::circle, T::spotlight, T::freehand},
     Range{0.5, 96}},
    {"head", "ArrowHeadStyle", {T::arrow}, std::nullopt},
    {"flip_curve", SettingKind::boolean, {T::arrow}, std::nullopt},
    {"fade_tail", SettingKind::boolean, {T::arrow}, std::nullopt},
    {"filled", SettingKind::boolean, {T::rectangle, T::circle, T::spotlight}, std::nullopt},
    {"foreground", SettingKind::color, {T::counter}, std::nullopt},
    {"counter_border", SettingKind::color, {T::counter}, std::nullopt},
    {"counter_border_width", SettingKind::number, {T::counter}, Range{0, 48}},
    {"counter_treatment", "CounterTreatment", {T::counter}, std::nullopt},
    {"counter_shadow", SettingKind::number, {T::counter}, Range{0, 2}},
    {"counter_rotation", SettingKind::number, {T::counter}, Range{-180, 180}},
    {"shape_fill_color", SettingKind::color, {T::rectangle, T::circle, T::spotlight}, std::nullopt},
    {"shape_size",
     SettingKind::number,
     {T::rectangle, T::circle, T::spotlight, T::redact, T::highlight},
     Range{1, 1080}},
    {"rectangle_rounding",
     SettingKind::number,
     {T::rectangle, T::redact, T::highlight},
     Range{0, 1}},
    {"shape_shadow", SettingKind::number, {T::rectangle, T::circle}, Range{0, 1}},
    {"bold", SettingKind::boolean, {T::text}, std::nullopt},
    {"italic", SettingKind::boolean, {T::text}, std::nullopt},
    {"underline", SettingKind::boolean, {T::text}, std::nullopt},
    {"banner", "TextBannerStyle", {T::text}, std::nullopt},
    {"text_alignment", "TextAlignment", {T::text}, std::nullopt},
    {"banner_gradient", "TextBannerGradient", {T::text}, std::nullopt},
    {"redaction_treatment", "RedactionTreatment", {T::redact}, std::nullopt},
    {"redaction_color", "RedactionColor", {T::redact}, std::nullopt},
    {"redaction_padding", SettingKind::number, {T::redact}, Range{0, 32}},
    {"redaction_pattern_size", SettingKind::number, {T::redact}, Range{0, 1}},
    {"redaction_shows_label", SettingKind::boolean, {T::redact}, std::nullopt},
    {"redaction_label_text", SettingKind::string, {T::redact}, std::nullopt},
    {"redaction_custom_color", SettingKind::optionalColor, {T::redact}, std::nullopt},
    {"redaction_text_size", SettingKind::number, {T::redact}, Range{0.15, 1.5}},
    {"spotlight_intensity", SettingKind::number, {T::spotlight}, Range{0.15, 1}},
    {"spotlight_fill_intensity", SettingKind::number, {T::spotlight}, Range{0, 1}},
    {"spotlight_glow_intensity", SettingKind::number, {T::spotlight}, Range{0, 1}},
    {"spotlight_zoom", SettingKind::number, {T::spotlight}, Range{1, 3}},
    {"text_rotation", SettingKind::number, {T::text}, Range{-180, 180}},
    {"arrow_border", SettingKind::color, {T::arrow}, std::nullopt},
    {"arrow_border_width", SettingKind::number, {T::arrow}, Range{0, 48}},
    {"arrow_preset", "ArrowPreset", {T::arrow}, std::nullopt},
    {"banner_colors", SettingKind::colors, {T::text}, std::nullopt},
    {"shadow",
     SettingKind::shadow,
     {T::arrow, T::text, T::counter, T::rectangle, T::circle, T::freehand},
     std::nullopt},
}};

// Lists the identifiers in the order of the given cases, so the caller decides between declaration
// order and another one. Every enumeration passed here needs a styleID overload.
template <typename E>
AutomationValue::Array identifiersOf(std::span<const E> cases) {
  AutomationValue::Array identifiers;
  identifiers.reserve(cases.size() + 1);
  for (E value : cases) identifiers.emplace_back(styleID(value));
  return identifiers;
}

}  // namespace

// The span views a constant that lives as long as the program, so callers may keep it and the
// pointers into it.
std::span<const AnnotationSetting> annotationSettings() {
  return settingList;
}

// Returns a pointer into settingList, or null for an unknown identifier. The pointer stays valid
// for the life of the program, and callers compare it with null before use.
const AnnotationSetting* annotationSetting(std::string_view identifier) {
  // Built once, on the first call. Its keys view the string literals of the rows and its values
  // point at the rows themselves, so nothing is copied. Were an identifier listed twice, emplace
  // would keep the first row and ignore the second.
  static const auto byIdentifier = [] {
    std::map<std::string_view, const AnnotationSetting*> table;
    for (const AnnotationSetting& setting : settingList)
      table.emplace(setting.identifier, &setting);
    return table;
  }();
  const auto found = byIdentifier.find(identifier);
  return found == byIdentifier.end() ? nullptr : found->second;
}

// An unknown identifier gives false and does not throw, which leaves the wording of the failure to
// the caller. "rectangle_rounding" is accepted for a rectangle but not for a circle, whose bit is
// missing from that row's tools.
bool accepts(Tool tool, std::string_view identifier) {
  const AnnotationSetting* setting = annotationSetting(identifier);
  return setting && setting->tools.contains(tool);
}

// Does not ask whether the tool takes the setting at all: the row of "size" yields 1 to 1000 even
// for an arrow. Callers test accepts first where that matters.
std::optional<AutomationArgumentRange> settingRange(const AnnotationSetting& setting, Tool tool) {
  // The row's 0.5 to 96 is what remains for rectangles, circles and spotlights. A width of 80 thus
  // lies within bounds on a rectangle but beyond them on an arrow, which ends at 72.
  if (setting.identifier == "width") {
    if (tool == Tool::arrow) return AutomationArgumentRange{3, 72};
    if (tool == Tool::freehand) return AutomationArgumentRange{1, 64};
  }
  return setting.range;
}

// Kinds are compared one after the other and the first match returns. The SettingKind constants
// serve for the two special kinds, literals for the enumerations.
AutomationValue::Array options(std::string_view kind) {
  if (kind == SettingKind::bannerIcon) {
    // Null comes first as a choice of its own, because banner_icon takes null to mean no icon.
    AutomationValue::Array icons{nullptr};
    // The list is a temporary that lives until the loop ends, so its elements can be moved out.
    for (AutomationValue& icon : identifiersOf(allCases<BannerIcon>()))
      icons.push_back(std::move(icon));
    return icons;
  }
  // Written out because the values of this setting are tools, and only these two of them are
  // shapes that can be exchanged.
  if (kind == SettingKind::shapeKind) return {"rectangle", "circle"};
  // Five title styles are read but not offered: the gallery decides.
  if (kind == "TextBannerStyle") return identifiersOf(textBannerGalleryOrder());
  // From here on each enumeration lists all its cases. One that has a row in the table but no line
  // here would be reported with no choices.
  if (kind == "FreehandInkStyle") return identifiersOf(allCases<FreehandInkStyle>());
  if (kind == "FreehandMode") return identifiersOf(allCases<FreehandMode>());
  if (kind == "HighlightStyle") return identifiersOf(allCases<HighlightStyle>());
  if (kind == "ShapeBorderStyle") return identifiersOf(allCases<ShapeBorderStyle>());
  if (kind == "ArrowPathStyle") return identifiersOf(allCases<ArrowPathStyle>());
  if (kind == "ArrowHeadStyle") return identifiersOf(allCases<ArrowHeadStyle>());
  if (kind == "ArrowPreset") return identifiersOf(allCases<ArrowPreset>());
  if (kind == "CounterTreatment") return identifiersOf(allCases<CounterTreatment>());
  if (kind == "TextAlignment") return identifiersOf(allCases<TextAlignment>());
  if (kind == "TextBannerGradient") return identifiersOf(allCases<TextBannerGradient>());
  if (kind == "RedactionTreatment") return identifiersOf(allCases<RedactionTreatment>());
  if (kind == "RedactionColor") return identifiersOf(allCases<RedactionColor>());
  // Reached by kinds without a fixed list, such as numbers, colors, fonts and booleans.
  return {};
}

}  // namespace quillmark::AutomationCatalog
