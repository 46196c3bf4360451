#include "shared/automation/AutomationInputSchema.h"

#include <gtest/gtest.h>

#include <QString>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>
#include <functional>
#include <regex>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace quillmark {
namespace {

using Object = AutomationValue::Object;
using Array = AutomationValue::Array;
using Schema = AutomationInputSchema;

const std::vector<std::string> toolOrder = {"arrow",     "text",   "rectangle", "counter", "circle",
                                            "spotlight", "redact", "highlight", "freehand"};

const Array& arrayOf(const AutomationValue& value, std::string_view key) {
  const AutomationValue* member = value[key];
  if (!member || !member->array()) throw std::runtime_error("no array " + std::string(key));
  return *member->array();
}

std::string textOf(const AutomationValue& value, std::string_view key) {
  const AutomationValue* member = value[key];
  return member && member->string() ? *member->string() : std::string();
}

const AutomationValue& toolEntry(std::string_view tool) {
  for (const AutomationValue& entry : arrayOf(Schema::catalog(), "annotations"))
    if (textOf(entry, "id") == tool) return entry;
  throw std::runtime_error("no tool " + std::string(tool));
}

const AutomationValue& setting(std::string_view tool, std::string_view id) {
  const Array& settings = tool == "composition" ? arrayOf(Schema::catalog(), "composition")
                                                : arrayOf(toolEntry(tool), "settings");
  for (const AutomationValue& descriptor : settings)
    if (textOf(descriptor, "id") == id) return descriptor;
  throw std::runtime_error("no setting " + std::string(id));
}

const AutomationValue& member(const AutomationValue& value, std::string_view key) {
  const AutomationValue* found = value[key];
  if (!found) throw std::runtime_error("no member " + std::string(key));
  return *found;
}

const AutomationValue& properties(const AutomationValue& schema) {
  return member(schema, "properties");
}

std::vector<std::string> keys(const AutomationValue& value) {
  std::vector<std::string> names;
  for (const auto& [key, ignored] : *value.object()) names.push_back(key);
  return names;
}

std::size_t graphemes(const std::string& text) {
  const QString string = QString::fromStdString(text);
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, string);
  std::size_t count = 0;
  while (finder.toNextBoundary() >= 0) ++count;
  return count;
}

// Just enough of JSON Schema for the keywords these schemas use, so that tests
// can say what a schema accepts rather than only how it is spelled.
bool accepts(const AutomationValue& schema, const AutomationValue& value) {
  if (const AutomationValue* type = schema["type"]) {
    const std::string& name = *type->string();
    const bool integral = value.number() && std::floor(*value.number()) == *value.number();
    const bool matches =
        (name == "object" && value.object()) || (name == "array" && value.array()) ||
        (name == "string" && value.string()) || (name == "number" && value.number()) ||
        (name == "integer" && value.number() && integral) ||
        (name == "boolean" && value.boolean()) || (name == "null" && value.isNull());
    if (!matches) return false;
  }
  if (const AutomationValue* options = schema["enum"]) {
    const Array& allowed = *options->array();
    if (std::find(allowed.begin(), allowed.end(), value) == allowed.end()) return false;
  }
  if (const AutomationValue* alternatives = schema["anyOf"]) {
    const Array& schemas = *alternatives->array();
    if (std::none_of(schemas.begin(), schemas.end(), [&](const AutomationValue& alternative) {
          return accepts(alternative, value);
        }))
      return false;
  }
  if (const std::optional<double> number = value.number()) {
    if (const AutomationValue* minimum = schema["minimum"]; minimum && *number < *minimum->number())
      return false;
    if (const AutomationValue* maximum = schema["maximum"]; maximum && *number > *maximum->number())
      return false;
  }
  if (const std::string* text = value.string()) {
    if (const AutomationValue* pattern = schema["pattern"];
        pattern && !std::regex_search(*text, std::regex(*pattern->string())))
      return false;
    if (const AutomationValue* limit = schema["x-native-max-graphemes"];
        limit && static_cast<double>(graphemes(*text)) > *limit->number())
      return false;
  }
  if (const Array* elements = value.array()) {
    const double count = static_cast<double>(elements->size());
    if (const AutomationValue* least = schema["minItems"]; least && count < *least->number())
      return false;
    if (const AutomationValue* most = schema["maxItems"]; most && count > *most->number())
      return false;
    if (const AutomationValue* items = schema["items"])
      for (const AutomationValue& element : *elements)
        if (!accepts(*items, element)) return false;
  }
  if (const Object* members = value.object()) {
    if (const AutomationValue* least = schema["minProperties"];
        least && static_cast<double>(members->size()) < *least->number())
      return false;
    const AutomationValue* declared = schema["properties"];
    if (const AutomationValue* required = schema["required"])
      for (const AutomationValue& name : *required->array())
        if (!value[*name.string()]) return false;
    for (const auto& [key, memberValue] : *members) {
      const AutomationValue* memberSchema = declared ? (*declared)[key] : nullptr;
      if (memberSchema) {
        if (!accepts(*memberSchema, memberValue)) return false;
      } else if (const AutomationValue* additional = schema["additionalProperties"];
                 additional && additional->boolean() == false) {
        return false;
      }
    }
  }
  return true;
}

// The catalogue

TEST(AutomationSettingsCatalogue, IsEmbeddedInItsCanonicalCompactForm) {
  const std::string_view text = Schema::catalogText();
  EXPECT_EQ(text.size(), 16'798u);
  EXPECT_EQ(Schema::catalog().canonicalData(), text);
  EXPECT_EQ(keys(Schema::catalog()),
            (std::vector<std::string>{"annotations", "colors", "composition"}));
  EXPECT_EQ(&Schema::catalog(), &Schema::catalog());
}

TEST(AutomationSettingsCatalogue, ListsToolsColoursAndCompositionInOrder) {
  std::vector<std::string> tools;
  for (const AutomationValue& entry : arrayOf(Schema::catalog(), "annotations")) {
    tools.push_back(textOf(entry, "id"));
    EXPECT_EQ(keys(entry), (std::vector<std::string>{"id", "settings"}));
  }
  EXPECT_EQ(tools, toolOrder);

  Array colours;
  for (const char* name : {"red", "orange", "yellow", "green", "magenta", "blue", "indigo", "teal",
                           "charcoal", "white"})
    colours.emplace_back(name);
  EXPECT_EQ(member(Schema::catalog(), "colors"), AutomationValue(colours));

  std::vector<std::string> composition;
  for (const AutomationValue& descriptor : arrayOf(Schema::catalog(), "composition"))
    composition.push_back(textOf(descriptor, "id"));
  EXPECT_EQ(
      composition,
      (std::vector<std::string>{
          "background", "border_enabled", "border_style", "border_width", "crop", "crop_offset",
          "floating_shadow", "inner_corner_radius", "outer_corner_radius", "padding",
          "presentation_mode", "shadow_lighting", "spotlight_dim_background", "watermark",
          "watermark_intensity", "watermark_style", "widescreen_alignment", "widescreen_level"}));
}

TEST(AutomationSettingsCatalogue, DescriptorsKeepToTheirKeysAndTypes) {
  const std::set<std::string> descriptorKeys = {
      "id",         "type",           "minimum",
      "maximum",    "maximum_length", "options",
      "properties", "nullable",       "supports_global_default",
      "units"};
  const std::set<std::string> types = {"color",
                                       "optional_color",
                                       "colors",
                                       "number",
                                       "nullable_number",
                                       "bool",
                                       "boolean",
                                       "optional_bool",
                                       "string",
                                       "font",
                                       "point",
                                       "shadow",
                                       "nullable_object",
                                       "enum",
                                       "ArrowPathStyle",
                                       "ArrowPreset",
                                       "ArrowHeadStyle",
                                       "TextBannerStyle",
                                       "TextBannerGradient",
                                       "BannerIcon",
                                       "TextAlignment",
                                       "ShapeBorderStyle",
                                       "ShapeKind",
                                       "CounterTreatment",
                                       "RedactionColor",
                                       "RedactionTreatment",
                                       "HighlightStyle",
                                       "FreehandMode",
                                       "FreehandInkStyle"};
  const std::set<std::string> units = {"points",        "ratio",
                                       "degrees",       "native_slider",
                                       "integer_level", "normalized crop translation [x,y]"};
  auto checkKeys = [&](const AutomationValue& descriptor) {
    SCOPED_TRACE(textOf(descriptor, "id"));
    for (const std::string& key : keys(descriptor))
      EXPECT_TRUE(descriptorKeys.contains(key)) << key;
    EXPECT_TRUE(types.contains(textOf(descriptor, "type"))) << textOf(descriptor, "type");
    if (descriptor["units"]) {
      EXPECT_TRUE(units.contains(textOf(descriptor, "units")));
    }
  };

  const std::vector<std::size_t> counts = {19, 21, 12, 10, 11, 9, 10, 7, 10};
  std::set<std::pair<std::string, std::string>> withoutGlobalDefault;
  for (std::size_t index = 0; index < toolOrder.size(); ++index) {
    SCOPED_TRACE(toolOrder[index]);
    const Array& settings = arrayOf(toolEntry(toolOrder[index]), "settings");
    EXPECT_EQ(settings.size(), counts[index]);
    EXPECT_TRUE(std::is_sorted(settings.begin(), settings.end(),
                               [](const AutomationValue& left, const AutomationValue& right) {
                                 return textOf(left, "id") < textOf(right, "id");
                               }));
    for (const AutomationValue& descriptor : settings) {
      checkKeys(descriptor);
      ASSERT_TRUE(descriptor["options"] && descriptor["options"]->array());
      const AutomationValue& global = member(descriptor, "supports_global_default");
      ASSERT_TRUE(global.boolean());
      if (!*global.boolean())
        withoutGlobalDefault.emplace(toolOrder[index], textOf(descriptor, "id"));
    }
  }
  EXPECT_EQ(withoutGlobalDefault,
            (std::set<std::pair<std::string, std::string>>{{"arrow", "arrow_length"},
                                                           {"arrow", "arrow_rotation"},
                                                           {"rectangle", "shape_kind"},
                                                           {"circle", "shape_kind"},
                                                           {"highlight", "color"},
                                                           {"highlight", "shape_size"}}));

  for (const AutomationValue& descriptor : arrayOf(Schema::catalog(), "composition")) {
    checkKeys(descriptor);
    EXPECT_FALSE(descriptor["supports_global_default"]);
    if (const AutomationValue* options = descriptor["options"]) {
      EXPECT_FALSE(options->array()->empty());
    }
  }
}

TEST(AutomationSettingsCatalogue, ShadowCompoundIsOneAndTheSameInSixTools) {
  const AutomationValue& arrowShadow = setting("arrow", "shadow");
  EXPECT_EQ(member(arrowShadow, "nullable"), AutomationValue(true));
  EXPECT_EQ(keys(properties(arrowShadow)),
            (std::vector<std::string>{"blur", "distance", "elevation", "extent", "intensity",
                                      "opacity", "tint"}));
  std::vector<std::string> withShadow;
  for (const std::string& tool : toolOrder) {
    const Array& settings = arrayOf(toolEntry(tool), "settings");
    for (const AutomationValue& descriptor : settings)
      if (textOf(descriptor, "id") == "shadow") {
        withShadow.push_back(tool);
        EXPECT_EQ(descriptor, arrowShadow) << tool;
      }
  }
  EXPECT_EQ(withShadow, (std::vector<std::string>{"arrow", "text", "rectangle", "counter", "circle",
                                                  "freehand"}));
}

TEST(AutomationSettingsCatalogue, CompactingKeepsOnlyDescriptorKeysAndColourIds) {
  const AutomationValue full = Object{
      {"version", 3},
      {"annotations", Array{Object{{"id", "arrow"},
                                   {"title", "Arrow"},
                                   {"settings", Array{Object{{"id", "width"},
                                                             {"type", "number"},
                                                             {"minimum", 3},
                                                             {"maximum", 72},
                                                             {"default", 6},
                                                             {"description", "Stroke width."},
                                                             {"options", Array{}},
                                                             {"supports_global_default", true}},
                                                      "not an object"}}}}},
      {"composition", Array{Object{{"id", "padding"},
                                   {"type", "number"},
                                   {"minimum", 0},
                                   {"maximum", 400},
                                   {"units", "points"},
                                   {"label", "Padding"},
                                   {"properties", Object{{"x", Object{{"kept", true}}}}}}}},
      {"colors", Array{Object{{"id", "red"}, {"hex", "#FF0000"}}, Object{{"id", "white"}}}},
  };
  const AutomationValue expected = Object{
      {"annotations", Array{Object{{"id", "arrow"},
                                   {"settings", Array{Object{{"id", "width"},
                                                             {"type", "number"},
                                                             {"minimum", 3},
                                                             {"maximum", 72},
                                                             {"options", Array{}},
                                                             {"supports_global_default", true}},
                                                      Object{}}}}}},
      {"composition", Array{Object{{"id", "padding"},
                                   {"type", "number"},
                                   {"minimum", 0},
                                   {"maximum", 400},
                                   {"units", "points"},
                                   {"properties", Object{{"x", Object{{"kept", true}}}}}}}},
      {"colors", Array{"red", "white"}},
  };
  EXPECT_EQ(Schema::compactCatalog(full), expected);
}

TEST(AutomationSettingsCatalogue, EmbeddedCatalogueIsTheCompactFormOfItsFullForm) {
  const auto annotated = [](const AutomationValue& descriptor) {
    Object members = *descriptor.object();
    members.emplace("description", "Shown to assistants.");
    members.emplace("default", nullptr);
    return AutomationValue(std::move(members));
  };
  Array annotations;
  for (const AutomationValue& entry : arrayOf(Schema::catalog(), "annotations")) {
    Array settings;
    for (const AutomationValue& descriptor : arrayOf(entry, "settings"))
      settings.push_back(annotated(descriptor));
    annotations.emplace_back(Object{{"id", member(entry, "id")},
                                    {"name", "Tool"},
                                    {"settings", AutomationValue(std::move(settings))}});
  }
  Array composition;
  for (const AutomationValue& descriptor : arrayOf(Schema::catalog(), "composition"))
    composition.push_back(annotated(descriptor));
  Array colours;
  for (const AutomationValue& name : arrayOf(Schema::catalog(), "colors"))
    colours.emplace_back(Object{{"id", name}, {"hex", "#000000"}});
  const AutomationValue full = Object{{"annotations", AutomationValue(std::move(annotations))},
                                      {"composition", AutomationValue(std::move(composition))},
                                      {"colors", AutomationValue(std::move(colours))}};
  EXPECT_EQ(Schema::compactCatalog(full).canonicalData(), Schema::catalogText());
}

// Builders and constants

TEST(AutomationInputSchema, BuildersWriteExactlyTheirMembers) {
  const std::vector<std::pair<AutomationValue, std::string>> rows = {
      {Schema::object({{"a", Schema::flag()}}, {"a"}),
       R"({"additionalProperties":false,"properties":{"a":{"type":"boolean"}},"required":["a"],"type":"object"})"},
      {Schema::object({}),
       R"({"additionalProperties":false,"properties":{},"required":[],"type":"object"})"},
      {Schema::nullable(Schema::flag()), R"({"anyOf":[{"type":"boolean"},{"type":"null"}]})"},
      {Schema::number(-90, 90), R"({"maximum":90,"minimum":-90,"type":"number"})"},
      {Schema::number(0, 6, Schema::NumberKind::integer),
       R"({"maximum":6,"minimum":0,"type":"integer"})"},
      {Schema::array(Schema::number(0, 1), 1, 4),
       R"({"items":{"maximum":1,"minimum":0,"type":"number"},"maxItems":4,"minItems":1,"type":"array"})"},
      {Schema::text(128),
       R"({"description":"At most 128 native characters (extended grapheme clusters); checked by Quillmark.","type":"string","x-native-max-graphemes":128})"},
      {Schema::enumeration({nullptr, "a", 2}), R"({"enum":[null,"a",2]})"},
      {Schema::enumeration({}), R"({"enum":[]})"},
      {Schema::flag(), R"({"type":"boolean"})"},
  };
  for (const auto& [schema, json] : rows) EXPECT_EQ(schema.canonicalData(), json);
}

TEST(AutomationInputSchema, ColourAcceptsHexAndPresetNamesInAnyCase) {
  const std::string pattern =
      "^(?:#[0-9a-fA-F]{6}(?:[0-9a-fA-F]{2})?|[rR][eE][dD]|[oO][rR][aA][nN][gG][eE]|"
      "[yY][eE][lL][lL][oO][wW]|[gG][rR][eE][eE][nN]|[mM][aA][gG][eE][nN][tT][aA]|[bB][lL][uU][eE]|"
      "[iI][nN][dD][iI][gG][oO]|[tT][eE][aA][lL]|[cC][hH][aA][rR][cC][oO][aA][lL]|"
      "[wW][hH][iI][tT][eE])$";
  EXPECT_EQ(
      Schema::color().canonicalData(),
      R"({"anyOf":[{"pattern":")" + pattern +
          R"(","type":"string"},{"items":{"maximum":1,"minimum":0,"type":"number"},"maxItems":4,"minItems":4,"type":"array"}]})");

  for (const char* text : {"#1A2B3C", "#1a2b3cff", "RED", "Charcoal", "white", "#FFFFFF00"})
    EXPECT_TRUE(accepts(Schema::color(), text)) << text;
  for (const char* text : {"#12345", "blue2", "", "#1A2B3C4", "#GGGGGG", " red", "1A2B3C"})
    EXPECT_FALSE(accepts(Schema::color(), text)) << text;
  EXPECT_TRUE(accepts(Schema::color(), Array{1, 0.5, 0, 1}));
  for (const Array& components :
       {Array{1, 0.5, 0}, Array{1, 0.5, 0, 1, 1}, Array{1.5, 0, 0, 1}, Array{"1", 0, 0, 1}})
    EXPECT_FALSE(accepts(Schema::color(), components))
        << AutomationValue(components).canonicalData();
}

// Settings schemas

TEST(AutomationInputSchema, FieldFollowsEachDescriptorType) {
  struct Row {
    const char* tool;
    const char* id;
    std::string expected;
  };
  const std::string text128 =
      R"({"description":"At most 128 native characters (extended grapheme clusters); checked by Quillmark.","type":"string","x-native-max-graphemes":128})";
  const std::string text16384 =
      R"({"description":"At most 16384 native characters (extended grapheme clusters); checked by Quillmark.","type":"string","x-native-max-graphemes":16384})";
  const std::string color = Schema::color().canonicalData();
  const std::string nullableColor = R"({"anyOf":[)" + color + R"(,{"type":"null"}]})";
  const std::vector<Row> rows = {
      {"redact", "redaction_label_text", text128},
      {"text", "font", text16384},
      {"composition", "watermark",
       R"({"description":"At most 1000 native characters (extended grapheme clusters); checked by Quillmark.","type":"string","x-native-max-graphemes":1000})"},
      {"composition", "widescreen_level", R"({"maximum":6,"minimum":0,"type":"integer"})"},
      {"composition", "padding", R"({"maximum":400,"minimum":0,"type":"number"})"},
      {"arrow", "arrow_curvature", R"({"maximum":0.6,"minimum":0,"type":"number"})"},
      {"composition", "border_width",
       R"({"anyOf":[{"maximum":72,"minimum":0,"type":"number"},{"type":"null"}]})"},
      {"composition", "crop_offset",
       R"({"items":{"maximum":1,"minimum":-1,"type":"number"},"maxItems":2,"minItems":2,"type":"array"})"},
      {"composition", "border_enabled", R"({"type":"boolean"})"},
      {"arrow", "arrow_glow", R"({"type":"boolean"})"},
      {"text", "handwriting_weight", R"({"anyOf":[{"type":"boolean"},{"type":"null"}]})"},
      {"arrow", "color", color},
      {"arrow", "arrow_glow_color", nullableColor},
      {"arrow", "head", R"({"enum":["filled","open","double_ended","double_open","none"]})"},
      {"composition", "presentation_mode", R"({"enum":["floating","framed"]})"},
      {"freehand", "freehand_style",
       R"({"enum":["pen","marker","pencil","dashed","calligraphy","atomic_glow","airbrush"]})"},
      {"composition", "shadow_lighting",
       R"({"anyOf":[{"additionalProperties":false,"properties":{"angle":{"maximum":180,"minimum":0,"type":"number"},"elevation":{"maximum":2,"minimum":0.25,"type":"number"}},"required":[],"type":"object"},{"type":"null"}]})"},
      {"composition", "watermark_style",
       R"({"anyOf":[{"additionalProperties":false,"properties":{"angle":{"maximum":90,"minimum":-90,"type":"number"},"appearance":{"enum":["standard","subtle"]},"color_mode":{"enum":["adaptive","light","dark"]},"insets":{"maximum":200,"minimum":0,"type":"number"},"placement":{"enum":["top_left","top_center","top_right","center_left","center","center_right","bottom_left","bottom_center","bottom_right"]},"scale":{"maximum":3,"minimum":0.25,"type":"number"},"size":{"maximum":72,"minimum":8,"type":"number"},"spacing":{"maximum":400,"minimum":24,"type":"number"},"type":{"enum":["single","tiled"]},"weight":{"maximum":2,"minimum":0,"type":"number"}},"required":[],"type":"object"},{"type":"null"}]})"},
      {"text", "banner_colors",
       R"({"additionalProperties":false,"properties":{"background":)" + nullableColor +
           R"(,"text":)" + nullableColor + R"(},"required":[],"type":"object"})"},
      {"arrow", "shadow",
       R"({"anyOf":[{"additionalProperties":false,"properties":{"blur":{"maximum":48,"minimum":0,"type":"number"},"distance":{"maximum":24,"minimum":0,"type":"number"},"elevation":{"enum":["none","subtle","floating","sticker","custom"]},"extent":{"maximum":3,"minimum":1,"type":"number"},"intensity":{"maximum":15,"minimum":0,"type":"number"},"opacity":{"maximum":0.4,"minimum":0,"type":"number"},"tint":)" +
           color + R"(},"required":[],"type":"object"},{"type":"null"}]})"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.tool) + "." + row.id);
    EXPECT_EQ(Schema::field(setting(row.tool, row.id)).canonicalData(), row.expected);
  }

  const AutomationValue icon = Schema::field(setting("text", "banner_icon"));
  const Array& icons = arrayOf(icon, "enum");
  ASSERT_EQ(icons.size(), 38u);
  EXPECT_TRUE(icons.front().isNull());
  EXPECT_EQ(icons.back(), AutomationValue("shield"));
  EXPECT_EQ(keys(icon), (std::vector<std::string>{"enum"}));
}

TEST(AutomationInputSchema, FieldOfLooseDescriptorsFollowsTheRules) {
  // Options outrank the type; a member given as an object is a number setting.
  const std::vector<std::pair<AutomationValue, std::string>> rows = {
      {Object{{"type", "number"}, {"options", Array{1, 2}}}, R"({"enum":[1,2]})"},
      {Object{{"type", "enum"}}, R"({"enum":[]})"},
      {Object{{"type", "string"}, {"maximum_length", "12"}}, Schema::text(16'384).canonicalData()},
      {Object{{"type", "colors"}},
       R"({"additionalProperties":false,"properties":{},"required":[],"type":"object"})"},
      {Object{{"type", "nullable_object"},
              {"properties",
               Object{{"level", Object{{"minimum", 0}, {"maximum", 6}, {"units", "integer_level"}}},
                      {"none", Array{}}}}},
       R"({"anyOf":[{"additionalProperties":false,"properties":{"level":{"maximum":6,"minimum":0,"type":"integer"},"none":{"enum":[]}},"required":[],"type":"object"},{"type":"null"}]})"},
  };
  for (const auto& [descriptor, expected] : rows)
    EXPECT_EQ(Schema::field(descriptor).canonicalData(), expected) << descriptor.canonicalData();
}

TEST(AutomationInputSchemaDeathTest, MalformedDescriptorsStopTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::vector<std::pair<AutomationValue, const char*>> rows = {
      {Object{{"id", "x"}}, "no text type"},
      {Object{{"id", "x"}, {"type", 3}}, "no text type"},
      {Object{{"id", "x"}, {"type", "vector"}}, "unknown type"},
      {Object{{"id", "x"}, {"type", "number"}, {"minimum", 0}}, "no numeric maximum"},
      {Object{{"id", "x"}, {"type", "point"}, {"maximum", 1}}, "no numeric minimum"},
      {Object{{"type", "nullable_object"}, {"properties", Object{{"r", Array{0}}}}},
       "no upper bound"},
      {Object{{"type", "nullable_object"}, {"properties", Object{{"r", "wide"}}}},
       "neither an array nor an object"},
  };
  for (const auto& [descriptor, message] : rows)
    EXPECT_DEATH(Schema::field(descriptor), message) << descriptor.canonicalData();
  EXPECT_DEATH(Schema::compactCatalog(Object{
                   {"annotations", Array{}}, {"composition", Array{}}, {"colors", Array{"red"}}}),
               "colour entry");
  EXPECT_DEATH(Schema::compactCatalog(Object{{"annotations", Array{}}}), "composition");
}

TEST(AutomationInputSchema, ToolSettingsCoverEachToolOrOnlyItsGlobalDefaults) {
  for (const std::string& tool : toolOrder) {
    SCOPED_TRACE(tool);
    const AutomationValue all = Schema::annotationSettings(tool);
    const AutomationValue defaults =
        Schema::annotationSettings(tool, Schema::SettingsSelection::globalDefaults);
    std::vector<std::string> ids;
    std::vector<std::string> defaultIds;
    for (const AutomationValue& descriptor : arrayOf(toolEntry(tool), "settings")) {
      ids.push_back(textOf(descriptor, "id"));
      if (member(descriptor, "supports_global_default") == AutomationValue(true))
        defaultIds.push_back(textOf(descriptor, "id"));
      EXPECT_EQ(member(properties(all), textOf(descriptor, "id")), Schema::field(descriptor));
    }
    EXPECT_EQ(keys(properties(all)), ids);
    EXPECT_EQ(keys(properties(defaults)), defaultIds);
    EXPECT_EQ(member(all, "required"), AutomationValue(Array{}));
    EXPECT_EQ(member(all, "additionalProperties"), AutomationValue(false));
  }

  const AutomationValue highlight =
      Schema::annotationSettings("highlight", Schema::SettingsSelection::globalDefaults);
  EXPECT_EQ(keys(properties(highlight)),
            (std::vector<std::string>{"highlight_color", "highlight_intensity", "highlight_snap",
                                      "highlight_style", "rectangle_rounding"}));
  EXPECT_EQ(keys(properties(Schema::annotationSettings("highlight"))).size(), 7u);

  for (const char* name : {"laser", "", "Arrow"})
    EXPECT_EQ(Schema::annotationSettings(name).canonicalData(),
              R"({"additionalProperties":false,"properties":{},"required":[],"type":"object"})")
        << name;
}

TEST(AutomationInputSchema, SettingsOfAllToolsNestDifferingForms) {
  const AutomationValue all = Schema::annotationSettings(std::nullopt);
  const AutomationValue& width = member(properties(all), "width");
  const AutomationValue arrowWidth = Schema::number(3, 72);
  const AutomationValue shapeWidth = Schema::number(0.5, 96);
  const AutomationValue freehandWidth = Schema::number(1, 64);
  EXPECT_EQ(width,
            AutomationValue(Object{{"anyOf", Array{Object{{"anyOf", Array{arrowWidth, shapeWidth}}},
                                                   freehandWidth}}}));
  // Settings that every tool describes alike stay as they are.
  EXPECT_EQ(member(properties(all), "shadow"), Schema::field(setting("arrow", "shadow")));
  EXPECT_EQ(member(properties(all), "color"), Schema::color());
  EXPECT_EQ(member(properties(all), "shape_size"), Schema::number(1, 1080));
  // text and counter sizes agree; the shape kind of rectangles and circles too.
  EXPECT_EQ(member(properties(all), "size"), Schema::number(1, 1000));
  EXPECT_EQ(member(properties(all), "shape_kind"),
            Schema::enumeration({AutomationValue("rectangle"), AutomationValue("circle")}));

  std::set<std::string> ids;
  for (const std::string& tool : toolOrder)
    for (const AutomationValue& descriptor : arrayOf(toolEntry(tool), "settings"))
      ids.insert(textOf(descriptor, "id"));
  const std::vector<std::string> names = keys(properties(all));
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), ids);

  // Over all tools, a default-only schema drops a setting only where no tool
  // stores it: highlight's colour is dropped, every other tool's stays.
  const AutomationValue defaults =
      Schema::annotationSettings(std::nullopt, Schema::SettingsSelection::globalDefaults);
  EXPECT_EQ(member(properties(defaults), "color"), Schema::color());
  EXPECT_FALSE(properties(defaults)["arrow_length"]);
  EXPECT_FALSE(properties(defaults)["shape_kind"]);
}

TEST(AutomationInputSchema, CompositionSettingsDescribeEveryCompositionSetting) {
  const AutomationValue composition = Schema::compositionSettings();
  std::vector<std::string> ids;
  for (const AutomationValue& descriptor : arrayOf(Schema::catalog(), "composition")) {
    ids.push_back(textOf(descriptor, "id"));
    EXPECT_EQ(member(properties(composition), ids.back()), Schema::field(descriptor));
  }
  EXPECT_EQ(keys(properties(composition)), ids);
  EXPECT_EQ(member(composition, "required"), AutomationValue(Array{}));

  EXPECT_TRUE(accepts(composition, Object{{"padding", 40},
                                          {"widescreen_level", 2},
                                          {"crop_offset", Array{-0.5, 0.25}},
                                          {"shadow_lighting", nullptr}}));
  EXPECT_TRUE(accepts(composition, Object{}));
  for (const AutomationValue& wrong :
       {AutomationValue(Object{{"padding", 401}}),
        AutomationValue(Object{{"widescreen_level", 2.5}}),
        AutomationValue(Object{{"background", "plaid"}}), AutomationValue(Object{{"pading", 4}}),
        AutomationValue(Object{{"crop_offset", Array{0}}}),
        AutomationValue(Object{{"watermark_style", Object{{"type", "diagonal"}}}}),
        AutomationValue(Object{{"crop", nullptr}})})
    EXPECT_FALSE(accepts(composition, wrong)) << wrong.canonicalData();
}

TEST(AutomationInputSchema, PreferenceChangesNeedAtLeastOneKnownChange) {
  const AutomationValue changes = Schema::preferenceChanges();
  EXPECT_EQ(keys(changes), (std::vector<std::string>{"additionalProperties", "minProperties",
                                                     "properties", "required", "type"}));
  EXPECT_EQ(member(changes, "minProperties"), AutomationValue(1));
  EXPECT_EQ(
      keys(properties(changes)),
      (std::vector<std::string>{
          "annotation_snapping", "appearance", "area_shortcut", "automatic_update_checks",
          "automatic_update_downloads", "composition_defaults", "copy_closes_editor",
          "full_shortcut", "launch_at_login", "setup_completed", "shape_kind", "tool_defaults"}));
  const std::string shortcut =
      R"({"additionalProperties":false,"properties":{"key":{"description":"At most 16384 native characters (extended grapheme clusters); checked by Quillmark.","type":"string","x-native-max-graphemes":16384},"modifiers":{"items":{"enum":["command","control","option","shift"]},"maxItems":4,"minItems":1,"type":"array"}},"required":["key","modifiers"],"type":"object"})";
  EXPECT_EQ(member(properties(changes), "area_shortcut").canonicalData(), shortcut);
  EXPECT_EQ(member(properties(changes), "full_shortcut").canonicalData(), shortcut);
  EXPECT_EQ(member(properties(changes), "composition_defaults"),
            Schema::nullable(Schema::compositionSettings()));

  const AutomationValue& toolDefaults = member(properties(changes), "tool_defaults");
  std::vector<std::string> sortedTools = toolOrder;
  std::sort(sortedTools.begin(), sortedTools.end());
  EXPECT_EQ(keys(properties(toolDefaults)), sortedTools);
  for (const std::string& tool : toolOrder)
    EXPECT_EQ(member(properties(toolDefaults), tool),
              Schema::nullable(
                  Schema::annotationSettings(tool, Schema::SettingsSelection::globalDefaults)))
        << tool;

  const std::vector<AutomationValue> accepted = {
      Object{{"appearance", "dark"}},
      Object{{"setup_completed", true}, {"shape_kind", "circle"}},
      Object{{"composition_defaults", nullptr}},
      Object{{"tool_defaults", Object{{"arrow", nullptr}, {"text", Object{{"bold", true}}}}}},
      Object{{"area_shortcut", Object{{"key", "2"}, {"modifiers", Array{"command", "shift"}}}}},
  };
  for (const AutomationValue& value : accepted)
    EXPECT_TRUE(accepts(changes, value)) << value.canonicalData();
  const std::vector<AutomationValue> refused = {
      Object{},
      Object{{"theme", "dark"}},
      Object{{"appearance", "sepia"}},
      Object{{"launch_at_login", "yes"}},
      Object{{"tool_defaults", Object{{"highlight", Object{{"color", "red"}}}}}},
      Object{{"tool_defaults", Object{{"arrow", Object{{"arrow_length", 10}}}}}},
      Object{{"tool_defaults", Object{{"laser", nullptr}}}},
      Object{{"full_shortcut", Object{{"key", "1"}, {"modifiers", Array{}}}}},
      Object{{"full_shortcut", Object{{"key", "1"}, {"modifiers", Array{"hyper"}}}}},
      Object{{"full_shortcut", Object{{"modifiers", Array{"command"}}}}},
  };
  for (const AutomationValue& value : refused)
    EXPECT_FALSE(accepts(changes, value)) << value.canonicalData();
}

TEST(AutomationInputSchema, UsesOnlyTheAgreedKeywords) {
  const std::set<std::string> keywords = {"type",
                                          "properties",
                                          "required",
                                          "additionalProperties",
                                          "anyOf",
                                          "enum",
                                          "minimum",
                                          "maximum",
                                          "items",
                                          "minItems",
                                          "maxItems",
                                          "pattern",
                                          "minProperties",
                                          "description",
                                          "x-native-max-graphemes"};
  const std::set<std::string> typeNames = {"object",  "array",   "string", "number",
                                           "integer", "boolean", "null"};
  const std::set<std::string> counts = {"minimum",  "maximum",       "minItems",
                                        "maxItems", "minProperties", "x-native-max-graphemes"};
  std::function<void(const AutomationValue&, const std::string&)> check =
      [&](const AutomationValue& schema, const std::string& path) {
        SCOPED_TRACE(path);
        ASSERT_TRUE(schema.object());
        for (const auto& [key, value] : *schema.object()) {
          EXPECT_TRUE(keywords.contains(key)) << key;
          if (key == "type") {
            EXPECT_TRUE(value.string() && typeNames.contains(*value.string()));
          }
          if (counts.contains(key)) {
            EXPECT_TRUE(value.number()) << key;
          }
          if (key == "properties")
            for (const auto& [name, memberSchema] : *value.object())
              check(memberSchema, path + "." + name);
          if (key == "anyOf") {
            ASSERT_TRUE(value.array());
            for (const AutomationValue& alternative : *value.array())
              check(alternative, path + "|");
          }
          if (key == "items") check(value, path + "[]");
          if (key == "required") {
            ASSERT_TRUE(value.array());
            for (const AutomationValue& name : *value.array()) EXPECT_TRUE(name.string());
          }
          if (key == "additionalProperties") {
            EXPECT_EQ(value, AutomationValue(false));
          }
          if (key == "enum") {
            EXPECT_TRUE(value.array());
          }
        }
      };
  check(Schema::annotationSettings(std::nullopt), "annotations");
  check(Schema::compositionSettings(), "composition");
  check(Schema::preferenceChanges(), "changes");
  check(Schema::color(), "color");
}

}  // namespace
}  // namespace quillmark
