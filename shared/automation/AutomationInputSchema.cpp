#include "shared/automation/AutomationInputSchema.h"

#include "platform/coding/KeyedReader.h"
#include "platform/coding/Utf8.h"

#include <QChar>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace quillmark {
namespace {

using Object = AutomationValue::Object;
using Array = AutomationValue::Array;

// The catalogue is a constant of the program: a shape it breaks is a fault of
// the build, not of any input, so it stops the program rather than producing
// a schema that silently accepts the wrong thing.
[[noreturn]] void catalogueFault(const std::string& what) {
  qFatal("Settings catalogue: %s", what.c_str());
  std::abort();
}

const Array& requireArray(const AutomationValue* value, const std::string& what) {
  if (value && value->array()) return *value->array();
  catalogueFault(what + " is not an array");
}

const std::string& requireIdentifier(const AutomationValue& descriptor, const std::string& what) {
  const AutomationValue* id = descriptor["id"];
  if (id && id->string()) return *id->string();
  catalogueFault(what + " has no text id");
}

std::string identifier(const AutomationValue& descriptor) {
  const AutomationValue* id = descriptor["id"];
  return id && id->string() ? *id->string() : std::string();
}

double requireNumber(const AutomationValue& descriptor, std::string_view key,
                     const std::string& id) {
  const AutomationValue* value = descriptor[key];
  if (value && value->number()) return *value->number();
  catalogueFault("the setting \"" + id + "\" has no numeric " + std::string(key));
}

Object objectMembers(Object properties, const std::vector<std::string>& required) {
  Array names(required.begin(), required.end());
  return Object{
      {"type", "object"},
      {"properties", AutomationValue(std::move(properties))},
      {"required", AutomationValue(std::move(names))},
      {"additionalProperties", false},
  };
}

AutomationValue numberRule(const AutomationValue& descriptor, const std::string& id) {
  const double minimum = requireNumber(descriptor, "minimum", id);
  const double maximum = requireNumber(descriptor, "maximum", id);
  const AutomationValue* units = descriptor["units"];
  const bool integer = units && units->string() && *units->string() == "integer_level";
  return AutomationInputSchema::number(minimum, maximum,
                                       integer ? AutomationInputSchema::NumberKind::integer
                                               : AutomationInputSchema::NumberKind::number);
}

AutomationValue textRule(const AutomationValue& descriptor, const std::string& id) {
  const AutomationValue* length = descriptor["maximum_length"];
  if (!length || !length->number()) return AutomationInputSchema::text(16'384);
  const double value = *length->number();
  // A length the schema could not state as a whole count is a catalogue fault.
  if (!std::isfinite(value) || value < 0 || value > 9'007'199'254'740'992.0 ||
      std::floor(value) != value)
    catalogueFault("the setting \"" + id + "\" has an unusable maximum_length");
  return AutomationInputSchema::text(static_cast<std::int64_t>(value));
}

const Object& propertiesOf(const AutomationValue& descriptor) {
  static const Object none;
  const AutomationValue* properties = descriptor["properties"];
  return properties && properties->object() ? *properties->object() : none;
}

AutomationValue compoundRule(const AutomationValue& descriptor) {
  Object properties;
  for (const auto& [name, member] : propertiesOf(descriptor))
    properties.emplace(name, AutomationInputSchema::field(member));
  return AutomationInputSchema::object(std::move(properties));
}

// A member of a nullable object: [low, high] is a number range, any other
// array the allowed values, an object a number setting of its own.
AutomationValue rangeRule(const AutomationValue& member, const std::string& name) {
  if (const Array* elements = member.array()) {
    if (!elements->empty() && elements->front().number()) {
      if (elements->size() < 2 || !(*elements)[1].number())
        catalogueFault("the range \"" + name + "\" has no upper bound");
      return AutomationInputSchema::number(*elements->front().number(), *(*elements)[1].number());
    }
    return AutomationInputSchema::enumeration(*elements);
  }
  if (const Object* members = member.object()) {
    Object typed = *members;
    typed.insert_or_assign("type", AutomationValue("number"));
    return AutomationInputSchema::field(AutomationValue(std::move(typed)));
  }
  catalogueFault("the range \"" + name + "\" is neither an array nor an object");
}

AutomationValue nullableObjectRule(const AutomationValue& descriptor) {
  Object properties;
  for (const auto& [name, member] : propertiesOf(descriptor))
    properties.emplace(name, rangeRule(member, name));
  return AutomationInputSchema::nullable(AutomationInputSchema::object(std::move(properties)));
}

// Whether `schema` is already one of the alternatives of `existing`, at any
// depth: a form that several tools share is listed once.
bool includes(const AutomationValue& existing, const AutomationValue& schema) {
  if (existing == schema) return true;
  const Object* members = existing.object();
  const AutomationValue* alternatives = existing["anyOf"];
  if (!members || members->size() != 1 || !alternatives || !alternatives->array()) return false;
  return std::any_of(
      alternatives->array()->begin(), alternatives->array()->end(),
      [&](const AutomationValue& alternative) { return includes(alternative, schema); });
}

// Two tools that describe one setting differently both stay acceptable.
void merge(Object& properties, const std::string& id, AutomationValue schema) {
  auto [at, inserted] = properties.try_emplace(AutomationValue::normalizedKey(id), schema);
  if (inserted || includes(at->second, schema)) return;
  at->second = Object{{"anyOf", Array{std::move(at->second), std::move(schema)}}};
}

AutomationValue reducedDescriptor(const AutomationValue& descriptor) {
  static constexpr std::array<std::string_view, 10> keys = {
      "id",         "type",           "minimum",
      "maximum",    "maximum_length", "options",
      "properties", "nullable",       "supports_global_default",
      "units",
  };
  Object kept;
  for (std::string_view key : keys)
    if (const AutomationValue* value = descriptor[key]) kept.emplace(std::string(key), *value);
  return kept;
}

std::string caseInsensitivePattern(const std::string& name) {
  std::string pattern;
  const QList<uint> codePoints = QString::fromStdString(name).toUcs4();
  for (const uint codePoint : codePoints) {
    pattern += '[';
    appendUtf8(pattern, static_cast<char32_t>(QChar::toLower(codePoint)));
    appendUtf8(pattern, static_cast<char32_t>(QChar::toUpper(codePoint)));
    pattern += ']';
  }
  return pattern;
}

}  // namespace

AutomationValue AutomationInputSchema::object(AutomationValue::Object properties,
                                              const std::vector<std::string>& required) {
  return objectMembers(std::move(properties), required);
}

AutomationValue AutomationInputSchema::nullable(AutomationValue schema) {
  return Object{{"anyOf", Array{std::move(schema), Object{{"type", "null"}}}}};
}

AutomationValue AutomationInputSchema::number(double minimum, double maximum, NumberKind kind) {
  return Object{
      {"type", kind == NumberKind::integer ? "integer" : "number"},
      {"minimum", minimum},
      {"maximum", maximum},
  };
}

AutomationValue AutomationInputSchema::array(AutomationValue items, std::int64_t minimumCount,
                                             std::int64_t maximumCount) {
  return Object{
      {"type", "array"},
      {"items", std::move(items)},
      {"minItems", minimumCount},
      {"maxItems", maximumCount},
  };
}

AutomationValue AutomationInputSchema::text(std::int64_t maximumLength) {
  return Object{
      {"type", "string"},
      {"x-native-max-graphemes", maximumLength},
      {"description", "At most " + std::to_string(maximumLength) +
                          " native characters (extended grapheme clusters); checked by Quillmark."},
  };
}

AutomationValue AutomationInputSchema::enumeration(AutomationValue::Array values) {
  return Object{{"enum", AutomationValue(std::move(values))}};
}

const AutomationValue& AutomationInputSchema::flag() {
  static const AutomationValue schema = Object{{"type", "boolean"}};
  return schema;
}

const AutomationValue& AutomationInputSchema::color() {
  static const AutomationValue schema = [] {
    std::string pattern = "^(?:#[0-9a-fA-F]{6}(?:[0-9a-fA-F]{2})?|";
    bool first = true;
    for (const AutomationValue& name : requireArray(catalog()["colors"], "colors")) {
      if (!name.string()) continue;
      if (!first) pattern += '|';
      pattern += caseInsensitivePattern(*name.string());
      first = false;
    }
    pattern += ")$";
    const AutomationValue text = Object{{"type", "string"}, {"pattern", std::move(pattern)}};
    const AutomationValue component = number(0, 1);
    return AutomationValue(Object{{"anyOf", Array{text, array(component, 4, 4)}}});
  }();
  return schema;
}

const AutomationValue& AutomationInputSchema::catalog() {
  static const AutomationValue decoded = [] {
    try {
      return AutomationValue::fromJson(catalogText());
    } catch (const DecodingError& error) {
      catalogueFault(std::string("the text does not decode: ") + error.what());
    }
  }();
  return decoded;
}

AutomationValue AutomationInputSchema::field(const AutomationValue& descriptor) {
  const AutomationValue* typeValue = descriptor["type"];
  if (!typeValue || !typeValue->string()) catalogueFault("a setting has no text type");
  const std::string& type = *typeValue->string();
  const std::string id = identifier(descriptor);

  const AutomationValue* options = descriptor["options"];
  if (options && options->array() && !options->array()->empty()) {
    Array values = *options->array();
    // Airbrush ink is accepted although the catalogue does not offer it.
    if (id == "freehand_style") values.emplace_back("airbrush");
    return enumeration(std::move(values));
  }

  if (type == "number") return numberRule(descriptor, id);
  if (type == "nullable_number") return nullable(numberRule(descriptor, id));
  if (type == "bool" || type == "boolean") return flag();
  if (type == "optional_bool") return nullable(flag());
  if (type == "color") return color();
  if (type == "optional_color") return nullable(color());
  if (type == "string" || type == "font") return textRule(descriptor, id);
  if (type == "point") {
    const double minimum = requireNumber(descriptor, "minimum", id);
    const double maximum = requireNumber(descriptor, "maximum", id);
    return array(number(minimum, maximum), 2, 2);
  }
  if (type == "colors") return compoundRule(descriptor);
  if (type == "shadow") return nullable(compoundRule(descriptor));
  if (type == "nullable_object") return nullableObjectRule(descriptor);
  if (type == "enum") return enumeration({});
  catalogueFault("the setting \"" + id + "\" has the unknown type \"" + type + "\"");
}

AutomationValue AutomationInputSchema::annotationSettings(std::optional<std::string_view> tool,
                                                          SettingsSelection selection) {
  const AutomationValue toolName = tool ? AutomationValue(*tool) : AutomationValue();
  Object properties;
  for (const AutomationValue& entry : requireArray(catalog()["annotations"], "annotations")) {
    if (tool) {
      const AutomationValue* id = entry["id"];
      if (!id || *id != toolName) continue;
    }
    for (const AutomationValue& descriptor :
         requireArray(entry["settings"], "the settings of \"" + identifier(entry) + "\"")) {
      if (selection == SettingsSelection::globalDefaults) {
        const AutomationValue* supported = descriptor["supports_global_default"];
        if (!supported || supported->boolean() != true) continue;
      }
      AutomationValue schema = field(descriptor);
      merge(properties, requireIdentifier(descriptor, "a setting"), std::move(schema));
    }
  }
  return object(std::move(properties));
}

AutomationValue AutomationInputSchema::compositionSettings() {
  Object properties;
  for (const AutomationValue& descriptor : requireArray(catalog()["composition"], "composition")) {
    const std::string& id = requireIdentifier(descriptor, "a composition setting");
    if (!properties.try_emplace(AutomationValue::normalizedKey(id), field(descriptor)).second)
      catalogueFault("the composition setting \"" + id + "\" occurs twice");
  }
  return object(std::move(properties));
}

AutomationValue AutomationInputSchema::preferenceChanges() {
  Object toolDefaults;
  for (const AutomationValue& entry : requireArray(catalog()["annotations"], "annotations")) {
    const std::string& id = requireIdentifier(entry, "a tool entry");
    toolDefaults.insert_or_assign(
        AutomationValue::normalizedKey(id),
        nullable(annotationSettings(id, SettingsSelection::globalDefaults)));
  }

  const AutomationValue modifier =
      enumeration({AutomationValue("command"), AutomationValue("control"),
                   AutomationValue("option"), AutomationValue("shift")});
  const AutomationValue shortcut =
      object({{"key", text(16'384)}, {"modifiers", array(modifier, 1, 4)}}, {"key", "modifiers"});

  Object properties{
      {"appearance",
       enumeration({AutomationValue("light"), AutomationValue("dark"), AutomationValue("system")})},
      {"shape_kind", enumeration({AutomationValue("rectangle"), AutomationValue("circle")})},
      {"composition_defaults", nullable(compositionSettings())},
      {"tool_defaults", object(std::move(toolDefaults))},
      {"area_shortcut", shortcut},
      {"full_shortcut", shortcut},
  };
  for (const char* name :
       {"setup_completed", "annotation_snapping", "copy_closes_editor", "launch_at_login",
        "automatic_update_checks", "automatic_update_downloads"})
    properties.emplace(name, flag());

  Object members = objectMembers(std::move(properties), {});
  members.emplace("minProperties", 1);
  return members;
}

AutomationValue AutomationInputSchema::compactCatalog(const AutomationValue& catalogue) {
  Array annotations;
  for (const AutomationValue& entry : requireArray(catalogue["annotations"], "annotations")) {
    const AutomationValue* id = entry["id"];
    if (!id) catalogueFault("a tool entry has no id");
    Array settings;
    for (const AutomationValue& setting :
         requireArray(entry["settings"], "the settings of \"" + identifier(entry) + "\""))
      settings.push_back(reducedDescriptor(setting));
    annotations.emplace_back(
        Object{{"id", *id}, {"settings", AutomationValue(std::move(settings))}});
  }

  Array composition;
  for (const AutomationValue& descriptor : requireArray(catalogue["composition"], "composition"))
    composition.push_back(reducedDescriptor(descriptor));

  Array colors;
  for (const AutomationValue& entry : requireArray(catalogue["colors"], "colors")) {
    const AutomationValue* id = entry["id"];
    if (!id) catalogueFault("a colour entry is no object with an id");
    colors.push_back(*id);
  }

  return Object{
      {"annotations", AutomationValue(std::move(annotations))},
      {"colors", AutomationValue(std::move(colors))},
      {"composition", AutomationValue(std::move(composition))},
  };
}

}  // namespace quillmark
