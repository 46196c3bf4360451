/*
 * Describes a composition in two matching forms: compositionSettings() gives its current values by
 * key, and compositionSchema() gives one entry per key with its type, limits and default. The
 * schema takes its defaults by running compositionSettings() on the default composition, then adds
 * what schemaFields() says about the key. A new setting therefore needs its key in the key list, a
 * value in compositionSettings() and a branch in schemaFields().
 */
#include "app/automation/commands/CompositionSettings.h"
#include "app/automation/commands/StyleIdentifiers.h"
#include "app/model/ImageBorderStyle.h"
#include "app/model/WatermarkPlacement.h"

#include <algorithm>
#include <string>
#include <vector>

namespace quillmark::AutomationCatalog {

namespace {

using Array = AutomationValue::Array;
using Object = AutomationValue::Object;
namespace Limits = CompositionLimits;

AutomationValue optionalNumber(const std::optional<double>& number) {
  return number ? AutomationValue(*number) : AutomationValue(nullptr);
}

// An absent style is reported as null, not as an object of defaults. The member names match those
// listed under watermark_style in schemaFields(), and the two lists must change together.
AutomationValue watermarkStyleValue(const std::optional<WatermarkStyle>& style) {
  if (!style) return nullptr;
  return Object{
      {"type", styleID(style->type)},
      {"color_mode", styleID(style->colorMode)},
      {"size", style->size},
      {"weight", style->weight},
      {"placement", styleID(style->placement)},
      {"insets", style->insets},
      {"scale", style->scale},
      {"spacing", style->spacing},
      {"angle", style->angle},
      {"appearance", styleID(style->appearance)},
  };
}

// E is deduced from the span itself, so the argument has to be a std::span of const E already; a
// vector would not convert during deduction. Each enumeration used here also needs a styleID()
// overload. The order of the cases is kept.
template <typename E>
Array identifiers(std::span<const E> cases) {
  Array values;
  for (E value : cases) values.emplace_back(styleID(value));
  return values;
}

Object rangeFields(std::string_view type, AutomationArgumentRange range, std::string_view units) {
  return Object{{"type", type},
                {"minimum", range.lowerBound},
                {"maximum", range.upperBound},
                {"units", units}};
}

Array bounds(double minimum, double maximum) {
  return Array{minimum, maximum};
}

// The fields each key's schema adds to its id and default.
Object schemaFields(std::string_view key) {
  // The two names are written out here, while compositionSettings() reports the mode through
  // rawText(), so both places have to agree on the spelling.
  if (key == "presentation_mode")
    return {{"type", "enum"}, {"options", Array{"floating", "framed"}}};
  // The options keep the picker's order, the same list that the capability report walks for its
  // backgrounds.
  if (key == "background") {
    Array options;
    for (Background background : backgroundPickerOrder())
      options.emplace_back(backgroundID(background));
    return {{"type", "enum"},
            {"options", std::move(options)},
            {"selection_effects",
             "Restores visible padding from zero. A different designed background selects its "
             "matching border and resets border width. Explicit batch fields override these "
             "defaults."}};
  }
  if (key == "border_style")
    return {
        {"type", "enum"},
        {"options", identifiers(allCases<ImageBorderStyle>())},
        {"selection_effects", "Enables the border unless border_enabled is explicitly supplied."}};
  if (key == "widescreen_alignment")
    return {{"type", "enum"}, {"options", identifiers(allCases<WidescreenAlignment>())}};
  if (key == "padding") return rangeFields("number", Limits::padding, "points");
  if (key == "outer_corner_radius") return rangeFields("number", Limits::cornerRadius, "points");
  if (key == "inner_corner_radius")
    return rangeFields("nullable_number", Limits::innerCornerRadius, "points");
  if (key == "floating_shadow")
    return rangeFields("nullable_number", Limits::floatingShadow, "native_slider");
  if (key == "border_width") return rangeFields("nullable_number", Limits::borderWidth, "points");
  if (key == "border_enabled" || key == "spotlight_dim_background") return {{"type", "boolean"}};
  if (key == "crop") return rangeFields("number", Limits::crop, "ratio");
  if (key == "watermark_intensity")
    return rangeFields("number", Limits::watermarkIntensity, "ratio");
  // One pair of limits describes a two-number value; compositionSettings() reports it as an [x, y]
  // array.
  if (key == "crop_offset")
    return rangeFields("point", Limits::cropOffset, "normalized crop translation [x,y]");
  if (key == "widescreen_level")
    return rangeFields("number", Limits::widescreenLevel, "integer_level");
  // This key brings its own "clear" text because its type is "string", which compositionSchema()
  // does not count among the nullable types.
  if (key == "watermark")
    return {{"type", "string"},
            {"maximum_length", Limits::maximumWatermarkLength},
            {"clear", "The empty string removes the custom watermark text."}};
  if (key == "shadow_lighting")
    return {{"type", "nullable_object"},
            {"properties",
             Object{{"angle", Object{{"minimum", Limits::lightingAngle.lowerBound},
                                     {"maximum", Limits::lightingAngle.upperBound},
                                     {"units", "degrees"}}},
                    {"elevation", Object{{"minimum", Limits::lightingElevation.lowerBound},
                                         {"maximum", Limits::lightingElevation.upperBound}}}}}};
  if (key == "watermark_style") {
    using W = WatermarkStyle;
    // The members are bare arrays of two sorts, told apart by their elements: strings list the
    // permitted choices, as for placement, while two numbers are a minimum and maximum, as for
    // size. The angle limits are symmetric around zero, and weight and insets start at zero. The
    // appearance names are written out here, but compositionSettings() gets them from styleID(),
    // so they must stay equal.
    return {{"type", "nullable_object"},
            {"properties", Object{{"type", identifiers(allCases<WatermarkType>())},
                                  {"color_mode", identifiers(allCases<WatermarkColorMode>())},
                                  {"appearance", Array{"standard", "subtle"}},
                                  {"placement", identifiers(allCases<WatermarkPlacement>())},
                                  {"size", bounds(W::minimumSize, W::maximumSize)},
                                  {"weight", bounds(0, W::maximumWeight)},
                                  {"insets", bounds(0, W::maximumInsets)},
                                  {"scale", bounds(W::minimumScale, W::maximumScale)},
                                  {"spacing", bounds(W::minimumSpacing, W::maximumSpacing)},
                                  {"angle", bounds(-W::maximumAngle, W::maximumAngle)}}}};
  }
  // An unlisted key is no error: its schema entry then holds just the id and the default, without
  // a type.
  return {};
}

}  // namespace

AutomationValue::Object compositionSettings(const Composition& composition) {
  AutomationValue shadowLighting = nullptr;
  // Lighting that is not set stays null, in line with the "nullable_object" type its schema gives.
  if (const std::optional<ShadowLighting>& lighting = composition.shadowLighting)
    shadowLighting = Object{{"angle", lighting->angle}, {"elevation", lighting->elevation}};
  // The floating shadow, widescreen level and widescreen alignment go through the composition's
  // effective accessors, while the inner corner radius and border width are given as stored, with
  // null for unset. As the schema's defaults come from this object too, changing an accessor or a
  // key here also changes the schema.
  return Object{
      {"presentation_mode", rawText(composition.presentationMode)},
      {"background", backgroundID(composition.background)},
      {"padding", composition.padding},
      {"outer_corner_radius", composition.cornerRadius},
      {"inner_corner_radius", optionalNumber(composition.innerCornerRadius)},
      {"shadow_lighting", std::move(shadowLighting)},
      {"floating_shadow", composition.effectiveFloatingShadow()},
      {"spotlight_dim_background", composition.spotlightDimBackground},
      {"border_enabled", composition.borderEnabled},
      {"border_style", styleID(composition.borderStyle)},
      {"border_width", optionalNumber(composition.borderWidth)},
      {"crop", composition.crop},
      {"crop_offset", Array{composition.cropOffset.x, composition.cropOffset.y}},
      {"widescreen_level", composition.effectiveWidescreenLevel()},
      {"widescreen_alignment", styleID(composition.effectiveWidescreenAlignment())},
      {"watermark", composition.customWatermark.toStdString()},
      {"watermark_intensity", composition.watermarkIntensity},
      {"watermark_style", watermarkStyleValue(composition.watermarkStyle)},
  };
}

AutomationValue::Array compositionSchema() {
  const Object defaults = compositionSettings(Composition::defaults());
  std::vector<std::string_view> keys(compositionSettingKeys().begin(),
                                     compositionSettingKeys().end());
  // Sorting a copy gives the schema ascending key order and leaves the shared key list as it is.
  std::ranges::sort(keys);
  Array schema;
  for (std::string_view key : keys) {
    // A key that compositionSettings() does not report gets a null default instead of failing.
    const auto found = defaults.find(key);
    Object entry{{"id", key},
                 {"default", found == defaults.end() ? AutomationValue(nullptr) : found->second}};
    // merge() keeps members that the entry already has, so schemaFields() cannot replace the id or
    // default.
    entry.merge(schemaFields(key));
    // The type arrives with the merge, so this lookup has to follow it. For border_width it finds
    // "nullable_number" and the entry gains the "clear" text; for padding it finds "number" and
    // nothing is added.
    const auto type = entry.find("type");
    if (type != entry.end() && (type->second == AutomationValue("nullable_number") ||
                                type->second == AutomationValue("nullable_object")))
      entry.emplace("clear", "null restores the native automatic/default value.");
    schema.emplace_back(std::move(entry));
  }
  return schema;
}

}  // namespace quillmark::AutomationCatalog
