/*
 * Builds the nested report of what can be drawn from the model's enumerations and the setting
 * table. capabilities() gathers the background, border and colour lists, the composition schema
 * and one toolCapabilities() entry per tool. That entry filters the table by tool, makes a
 * settingSchema() of each match, and reads the defaults back from an annotation built by
 * factoryAnnotation(), so schemas and defaults both follow the catalogue.
 */
#include "app/automation/commands/CapabilityCatalog.h"

#include "app/automation/commands/AnnotationSettingCatalogue.h"
#include "app/automation/commands/AnnotationSettings.h"
#include "app/automation/commands/ColorValues.h"
#include "app/automation/commands/CompositionSettings.h"
#include "app/automation/commands/StyleIdentifiers.h"
#include "app/model/AnnotationColorPreset.h"
#include "app/model/Background.h"
#include "app/model/ImageBorderStyle.h"
#include "app/model/RedactStyle.h"
#include "app/model/ShadowElevation.h"
#include "app/model/ToolStyleChange.h"

#include <QString>

#include <algorithm>
#include <vector>

namespace quillmark::AutomationCatalog {

namespace {

using Array = AutomationValue::Array;
using Object = AutomationValue::Object;

Object numberProperty(double minimum, double maximum) {
  return Object{{"type", "number"}, {"minimum", minimum}, {"maximum", maximum}};
}

Array backgroundEntries() {
  Array entries;
  for (Background background : backgroundPickerOrder()) {
    const std::optional<ImageBorderStyle> border = pairedBorderStyle(background);
    // A background without a paired border still carries the matching_border key, with null as its
    // value, so the entries share one shape.
    entries.emplace_back(Object{
        {"id", backgroundID(background)},
        {"title", title(background)},
        {"matching_border", border ? AutomationValue(styleID(*border)) : AutomationValue(nullptr)},
    });
  }
  return entries;
}

Array borderEntries() {
  Array entries;
  for (ImageBorderStyle style : allCases<ImageBorderStyle>())
    entries.emplace_back(Object{{"id", styleID(style)}, {"title", title(style)}});
  return entries;
}

Array colorEntries() {
  Array entries;
  for (AnnotationColorPreset preset : allCases<AnnotationColorPreset>()) {
    const std::string_view name = title(preset);
    // The id is the lower-cased title, and parseColor() lower-cases titles the same way when it
    // compares, so a reported id can be sent back as a colour. The size is passed explicitly
    // because a string_view need not end in a null character.
    entries.emplace_back(Object{
        {"id", QString::fromUtf8(name.data(), qsizetype(name.size())).toLower().toStdString()},
        {"rgba", colorValue(ink(preset))},
    });
  }
  return entries;
}

}  // namespace

Annotation factoryAnnotation(Tool tool) {
  // The changes run in list order over a bare annotation, so a later change can override an
  // earlier one.
  return applyChanges(ToolStyleChange::defaultChanges(tool), Annotation(tool, {0, 0}, {100, 100}));
}

std::optional<AutomationValue> properties(std::string_view identifier) {
  if (identifier == "banner_colors")
    return Object{{"text", Object{{"type", "optional_color"}}},
                  {"background", Object{{"type", "optional_color"}}}};
  if (identifier == "shadow") {
    Array elevations;
    for (ShadowElevation elevation : allCases<ShadowElevation>())
      elevations.emplace_back(styleID(elevation));
    // The bounds are literals here, so a change to the accepted shadow ranges has to be repeated
    // in this table.
    return Object{
        {"elevation", Object{{"type", "enum"}, {"options", std::move(elevations)}}},
        {"intensity", numberProperty(0, 15)},
        {"extent", numberProperty(1, 3)},
        {"blur", numberProperty(0, 48)},
        {"distance", numberProperty(0, 24)},
        {"opacity", numberProperty(0, 0.4)},
        {"tint", Object{{"type", "color"}}},
    };
  }
  return std::nullopt;
}

AutomationValue settingSchema(const AnnotationSetting& setting, Tool tool) {
  Object schema{
      {"id", setting.identifier},
      {"type", setting.kind},
      {"options", options(setting.kind)},
      {"supports_global_default", supportsGlobalDefault(setting.identifier, tool)},
  };
  // Only banner_colors and shadow get member descriptions. Both refuse extra members, but only
  // shadow is marked nullable, so banner_colors reports nullable as false.
  if (std::optional<AutomationValue> members = properties(setting.identifier)) {
    schema.emplace("properties", std::move(*members));
    schema.emplace("additional_properties", false);
    schema.emplace("nullable", setting.identifier == "shadow");
  }
  if (setting.identifier == "redaction_label_text")
    schema.emplace("maximum_length", RedactStyle::maximumLabelLength);
  // The range is looked up per tool, so one setting can report different bounds under different
  // tools. Without a range, both keys are left out.
  if (const std::optional<AutomationArgumentRange> range = settingRange(setting, tool)) {
    schema.emplace("minimum", range->lowerBound);
    schema.emplace("maximum", range->upperBound);
  }
  return schema;
}

AutomationValue toolCapabilities(Tool tool) {
  std::vector<const AnnotationSetting*> accepted;
  for (const AnnotationSetting& setting : annotationSettings())
    if (setting.tools.contains(tool)) accepted.push_back(&setting);
  // Sorting pointers leaves the shared table in its own order; the projection compares
  // identifiers, not addresses.
  std::ranges::sort(accepted, {}, &AnnotationSetting::identifier);
  Array schemas;
  for (const AnnotationSetting* setting : accepted)
    schemas.push_back(settingSchema(*setting, tool));
  // settings() skips a setting whose placeholder is refused, so an identifier can have a schema
  // here and still be absent from factory_defaults.
  return Object{
      {"id", styleID(tool)},
      {"title", title(tool)},
      {"factory_defaults", settings(factoryAnnotation(tool))},
      {"settings", std::move(schemas)},
  };
}

AutomationValue capabilities() {
  Array annotations;
  for (Tool tool : allCases<Tool>()) annotations.push_back(toolCapabilities(tool));
  return Object{
      {"annotations", std::move(annotations)},
      {"backgrounds", backgroundEntries()},
      {"borders", borderEntries()},
      {"composition", compositionSchema()},
      {"colors", colorEntries()},
  };
}

}  // namespace quillmark::AutomationCatalog
