#include "mcp/ResultSchemas.h"

#include "shared/automation/AutomationContract.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace quillmark {
namespace {

using Object = AutomationValue::Object;
using Array = AutomationValue::Array;

const AutomationValue& at(const AutomationValue& value, std::string_view key) {
  static const AutomationValue missing;
  const AutomationValue* found = value[key];
  return found ? *found : missing;
}

const AutomationValue& definition(const std::string& name) {
  return ResultSchemas::definitions().at(name);
}

std::vector<std::string> strings(const AutomationValue& array) {
  std::vector<std::string> result;
  for (const AutomationValue& element : *array.array()) result.push_back(*element.string());
  return result;
}

std::set<std::string> keySet(const AutomationValue& object) {
  std::set<std::string> result;
  for (const auto& [key, value] : *object.object()) result.insert(key);
  return result;
}

TEST(ResultSchemas, DefinesTheTwentyFiveForms) {
  const std::set<std::string> expected = {"diagnostic_timing",
                                          "diagnostic_report",
                                          "rgba",
                                          "banner_colors",
                                          "shadow",
                                          "settings",
                                          "composition",
                                          "annotation",
                                          "native_view",
                                          "preferences_value",
                                          "error",
                                          "preview",
                                          "stage",
                                          "commit",
                                          "export",
                                          "finish",
                                          "preferences",
                                          "status",
                                          "get_capabilities",
                                          "list_sources",
                                          "get_app_state",
                                          "get_document_history",
                                          "perform_native_action",
                                          "present_document",
                                          "release_document"};
  std::set<std::string> defined;
  for (const auto& [name, schema] : ResultSchemas::definitions()) defined.insert(name);
  EXPECT_EQ(defined, expected);
}

TEST(ResultSchemas, SettingsFollowTheCatalogue) {
  const AutomationValue& settings = definition("settings");
  const AutomationValue& properties = at(settings, "properties");
  EXPECT_EQ(properties.object()->size(), 77u);
  EXPECT_TRUE(at(settings, "required").array()->empty());
  for (const auto& [name, schema] : *properties.object()) {
    const AutomationValue& alternatives = at(schema, "anyOf");
    ASSERT_TRUE(alternatives.array()) << name;
    EXPECT_EQ((*alternatives.array())[1].canonicalData(), R"({"type":"null"})") << name;
  }
  struct Row {
    const char* setting;
    const char* form;
  };
  const Row rows[] = {
      {"color", R"({"$ref":"#/$defs/rgba"})"},
      {"arrow_glow_color", R"({"$ref":"#/$defs/rgba"})"},
      {"width", R"({"type":"number"})"},
      {"handwriting_weight", R"({"type":"boolean"})"},
      {"font", R"({"type":"string"})"},
      {"arrow_path", R"({"type":"string"})"},
      {"banner_colors", R"({"$ref":"#/$defs/banner_colors"})"},
      {"shadow", R"({"$ref":"#/$defs/shadow"})"},
  };
  for (const Row& row : rows)
    EXPECT_EQ((*at(at(properties, row.setting), "anyOf").array())[0].canonicalData(), row.form)
        << row.setting;
}

TEST(ResultSchemas, ReadbackDropsBoundsAndReducesEnumerations) {
  struct Row {
    const char* input;
    const char* result;
  };
  const Row rows[] = {
      {R"({"type":"number","minimum":0,"maximum":48})", R"({"type":"number"})"},
      {R"({"enum":["a","b"]})", R"({"type":["string"]})"},
      {R"({"enum":["a",null,"b"]})", R"({"type":["null","string"]})"},
      {R"({"enum":[1,true,{},null],"description":"d"})",
       R"({"type":["boolean","null","number","string"]})"},
      {R"({"anyOf":[{"type":"string","maxLength":10},{"type":"null"}]})",
       R"({"anyOf":[{"type":"string"},{"type":"null"}]})"},
      {R"({"type":"array","items":{"type":"number","minimum":0},"minItems":2,"maxItems":2})",
       R"({"items":{"type":"number"},"maxItems":2,"minItems":2,"type":"array"})"},
      {R"({"type":"object","properties":{"a":{"type":"string","pattern":"^x$","minLength":1}},)"
       R"("required":["a"],"additionalProperties":false})",
       R"({"additionalProperties":false,"properties":{"a":{"type":"string"}},"required":["a"],)"
       R"("type":"object"})"},
      {R"("text")", R"("text")"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(ResultSchemas::readback(AutomationValue::fromJson(row.input)).canonicalData(),
              row.result)
        << row.input;
  }
  EXPECT_EQ(ResultSchemas::strings({}).canonicalData(), R"({"enum":[]})");
}

TEST(ResultSchemas, DerivedDefinitionsMatchTheirInputs) {
  EXPECT_EQ(definition("shadow").canonicalData(),
            R"({"anyOf":[{"additionalProperties":false,"properties":{"blur":{"type":"number"},)"
            R"("distance":{"type":"number"},"elevation":{"type":["string"]},"extent":)"
            R"({"type":"number"},"intensity":{"type":"number"},"opacity":{"type":"number"},)"
            R"("tint":{"anyOf":[{"type":"string"},{"items":{"type":"number"},"maxItems":4,)"
            R"("minItems":4,"type":"array"}]}},"required":[],"type":"object"},{"type":"null"}]})");
  const AutomationValue& composition = at(definition("composition"), "properties");
  EXPECT_EQ(composition.object()->size(), 18u);
  EXPECT_EQ(at(composition, "widescreen_level").canonicalData(), R"({"type":"integer"})");
  EXPECT_EQ(at(composition, "background").canonicalData(), R"({"type":["string"]})");
  EXPECT_EQ(at(composition, "border_width").canonicalData(),
            R"({"anyOf":[{"type":"number"},{"type":"null"}]})");
  EXPECT_EQ(at(composition, "watermark").canonicalData(),
            R"({"description":"At most 1000 native characters (extended grapheme clusters); )"
            R"(checked by Quillmark.","type":"string","x-native-max-graphemes":1000})");
}

TEST(ResultSchemas, RequiredMembersAreAsDeclared) {
  const AutomationValue& preferences = definition("preferences_value");
  const std::vector<std::string> required = strings(at(preferences, "required"));
  EXPECT_EQ(required.size(), 13u);
  EXPECT_TRUE(std::is_sorted(required.begin(), required.end()));
  const AutomationValue& toolDefaults = at(at(preferences, "properties"), "tool_defaults");
  EXPECT_EQ(at(toolDefaults, "properties").object()->size(), 9u);
  EXPECT_TRUE(at(toolDefaults, "required").array()->empty());

  EXPECT_EQ(definition("error").canonicalData(),
            R"({"additionalProperties":false,"properties":{"code":{"type":"string"},)"
            R"("committed":{"type":"boolean"},"message":{"type":"string"},"retryable":)"
            R"({"type":"boolean"}},"required":["code","message","committed","retryable"],)"
            R"("type":"object"})");
  for (const char* name : {"finish", "status"}) {
    EXPECT_EQ(at(at(definition(name), "properties"), "committed").canonicalData(),
              R"({"anyOf":[{"type":"boolean"},{"type":"null"}]})")
        << name;
  }
  for (const char* name :
       {"finish", "status", "preview", "stage", "commit", "export", "preferences"}) {
    const std::vector<std::string> names = strings(at(definition(name), "required"));
    EXPECT_NE(std::find(names.begin(), names.end(), "committed"), names.end()) << name;
  }
  for (const char* name : {"preview", "stage", "commit", "export", "preferences"}) {
    EXPECT_EQ(at(at(definition(name), "properties"), "committed").canonicalData(),
              R"({"type":"boolean"})")
        << name;
  }
}

TEST(ResultSchemas, NativeActionStatusesIncludeTheFinishedForm) {
  const AutomationValue& properties = at(definition("perform_native_action"), "properties");
  EXPECT_EQ(strings(at(at(properties, "status"), "enum")),
            (std::vector<std::string>{"completed", "complete", "handed_off", "quit_requested",
                                      "quit_cancelled"}));
  EXPECT_EQ(strings(at(at(properties, "action"), "enum")), AutomationContract::nativeActions());
  const std::vector<std::string> required =
      strings(at(definition("perform_native_action"), "required"));
  EXPECT_EQ(required,
            (std::vector<std::string>{"status", "action", "requires_human", "committed"}));
}

TEST(ToolOutputSchemas, ReferenceTheirFormsAndCarryExactlyWhatTheyReach) {
  const std::set<std::string> previewDefs = {
      "composition", "annotation", "native_view", "settings", "rgba", "banner_colors", "shadow"};
  const std::set<std::string> stateDefs = {"preferences_value", "composition", "settings", "rgba",
                                           "banner_colors",     "shadow"};
  struct Row {
    const char* tool;
    std::vector<std::string> forms;
    std::set<std::string> further;
  };
  const std::vector<Row> rows = {
      {"get_app_state", {"get_app_state"}, stateDefs},
      {"update_preferences", {"preferences"}, stateDefs},
      {"get_document_history", {"get_document_history"}, {}},
      {"navigate_history", {"commit"}, {}},
      {"commit_edit", {"commit"}, {}},
      {"set_document_page", {"preview"}, previewDefs},
      {"acquire_image", {"preview"}, previewDefs},
      {"inspect_document", {"preview"}, previewDefs},
      {"perform_native_action",
       {"perform_native_action"},
       {"diagnostic_report", "diagnostic_timing", "native_view", "preferences_value", "composition",
        "settings", "rgba", "banner_colors", "shadow"}},
      {"get_capabilities", {"get_capabilities"}, {"settings", "rgba", "banner_colors", "shadow"}},
      {"list_sources", {"list_sources"}, {}},
      {"edit_document", {"preview", "stage", "commit", "status"}, previewDefs},
      {"mark_regions", {"preview", "stage", "commit", "status"}, previewDefs},
      {"get_operation",
       {"preview", "stage", "commit", "export", "finish", "preferences", "status",
        "perform_native_action"},
       {"composition", "annotation", "native_view", "settings", "rgba", "banner_colors", "shadow",
        "preferences_value", "diagnostic_report", "diagnostic_timing"}},
      {"cancel_operation",
       {"preview", "stage", "commit", "export", "finish", "preferences", "status",
        "perform_native_action"},
       {"composition", "annotation", "native_view", "settings", "rgba", "banner_colors", "shadow",
        "preferences_value", "diagnostic_report", "diagnostic_timing"}},
      {"present_document", {"present_document"}, {"native_view"}},
      {"export_document", {"export", "finish"}, {}},
      {"release_document", {"release_document"}, {}},
  };
  ASSERT_EQ(rows.size(), 18u);
  for (const Row& row : rows) {
    const AutomationValue schema = ResultSchemas::schema(row.tool);
    EXPECT_EQ(at(schema, "type"), AutomationValue("object"));
    std::vector<std::string> references;
    for (const AutomationValue& reference : *at(schema, "anyOf").array())
      references.push_back(*at(reference, "$ref").string());
    std::vector<std::string> expectedReferences;
    for (const std::string& form : row.forms) expectedReferences.push_back("#/$defs/" + form);
    expectedReferences.push_back("#/$defs/error");
    EXPECT_EQ(references, expectedReferences) << row.tool;
    std::set<std::string> expectedDefs = row.further;
    expectedDefs.insert(row.forms.begin(), row.forms.end());
    expectedDefs.insert("error");
    EXPECT_EQ(keySet(at(schema, "$defs")), expectedDefs) << row.tool;
    for (const auto& [name, copied] : *at(schema, "$defs").object())
      EXPECT_EQ(copied, definition(name)) << row.tool << " " << name;
  }
  EXPECT_EQ(keySet(at(ResultSchemas::schema("get_operation"), "$defs")).size(), 19u);
  EXPECT_EQ(ResultSchemas::schema("navigate_history"), ResultSchemas::schema("commit_edit"));
  EXPECT_EQ(ResultSchemas::schema("acquire_image"), ResultSchemas::schema("set_document_page"));
}

}  // namespace
}  // namespace quillmark
