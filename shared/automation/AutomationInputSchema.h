#pragma once

// What the JSON Schemas of tool inputs are made of: builders of schema
// fragments, the embedded settings catalogue of every annotation and
// composition setting, and the schemas derived from that catalogue. The MCP
// helper publishes these without asking the application.
//
// The schemas use only the keywords type, properties, required,
// additionalProperties, anyOf, enum, minimum, maximum, items, minItems,
// maxItems, pattern, minProperties, description and x-native-max-graphemes
// (a length in extended grapheme clusters).
//
// A catalogue that breaks the expected shapes is a programming error and stops
// the program; the embedded one satisfies them all, so nothing an assistant
// sends reaches those stops.

#include "shared/automation/AutomationValue.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmark {

struct AutomationInputSchema {
  AutomationInputSchema() = delete;

  enum class NumberKind { number = 0, integer = 1 };
  // Which settings of a tool a settings schema describes.
  enum class SettingsSelection { all = 0, globalDefaults = 1 };

  // {type: object, properties, required (always present), additionalProperties: false}
  static AutomationValue object(AutomationValue::Object properties,
                                const std::vector<std::string>& required = {});
  // {anyOf: [schema, {type: null}]}
  static AutomationValue nullable(AutomationValue schema);
  // {type: number or integer, minimum, maximum}
  static AutomationValue number(double minimum, double maximum,
                                NumberKind kind = NumberKind::number);
  // {type: array, items, minItems, maxItems}
  static AutomationValue array(AutomationValue items, std::int64_t minimumCount,
                               std::int64_t maximumCount);
  // A string of at most `maximumLength` extended grapheme clusters, with the
  // limit both as x-native-max-graphemes and in its description.
  static AutomationValue text(std::int64_t maximumLength);
  // {enum: values}, with no type.
  static AutomationValue enumeration(AutomationValue::Array values);

  // {type: boolean}
  static const AutomationValue& flag();
  // A hexadecimal #RRGGBB or #RRGGBBAA text or a preset colour name in any
  // case, or four numbers from 0 to 1 (red, green, blue, alpha).
  static const AutomationValue& color();
  // The settings catalogue, decoded once.
  static const AutomationValue& catalog();
  // The catalogue as it is embedded: compact form, canonical JSON.
  static std::string_view catalogText();

  // The schema of one setting descriptor of the catalogue.
  static AutomationValue field(const AutomationValue& descriptor);
  // The settings object of one tool, or of every tool when `tool` is absent; a
  // setting that tools describe differently becomes anyOf its forms. A name
  // that is no tool gives an object with no properties.
  static AutomationValue annotationSettings(std::optional<std::string_view> tool,
                                            SettingsSelection selection = SettingsSelection::all);
  static AutomationValue compositionSettings();
  // The `changes` argument of update_preferences: at least one of its twelve
  // properties and no other.
  static AutomationValue preferenceChanges();
  // Reduces a full catalogue (with descriptions, defaults and the like) to the
  // compact form in which the catalogue is embedded.
  static AutomationValue compactCatalog(const AutomationValue& catalogue);
};

}  // namespace quillmark
