#include "mcp/ToolSchemas.h"

#include "shared/automation/AutomationContract.h"
#include "shared/automation/AutomationInputSchema.h"

#include <QtGlobal>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace quillmark {
namespace {

using Object = AutomationValue::Object;
using Array = AutomationValue::Array;
using Schema = AutomationInputSchema;

constexpr std::int64_t textLength = AutomationContract::maximumTextLength;
constexpr std::int64_t imageTextLength = 28'000'000;

// The catalogue is built into the program: a shape it breaks is a fault of
// the build, which no input can cause.
[[noreturn]] void programmingError(const char* what) {
  qFatal("Tool schemas: %s", what);
  std::abort();
}

const Array& catalogueTools() {
  const AutomationValue* annotations = Schema::catalog()["annotations"];
  if (!annotations || !annotations->array())
    programmingError("the settings catalogue has no annotations");
  return *annotations->array();
}

// Every entry must name its tool.
std::vector<std::string> requiredToolIdentifiers() {
  std::vector<std::string> names;
  for (const AutomationValue& entry : catalogueTools()) {
    const AutomationValue* id = entry["id"];
    if (!id || !id->string()) programmingError("a catalogue tool has no id");
    names.push_back(*id->string());
  }
  return names;
}

// Entries without a text id are skipped.
Array toolIdentifierValues() {
  Array names;
  for (const AutomationValue& entry : catalogueTools()) {
    const AutomationValue* id = entry["id"];
    if (id && id->string()) names.emplace_back(*id->string());
  }
  return names;
}

Array strings(const std::vector<std::string>& names) {
  return Array(names.begin(), names.end());
}

AutomationValue constant(AutomationValue value) {
  return Object{{"const", std::move(value)}};
}

AutomationValue requiring(const std::string& name) {
  return Object{{"required", Array{name}}};
}

AutomationValue actionIs(const std::string& action) {
  return Object{{"properties", Object{{"action", constant(action)}}}};
}

AutomationValue actionIn(Array actions) {
  return Object{{"properties", Object{{"action", Object{{"enum", std::move(actions)}}}}}};
}

AutomationValue noneOf(Array alternatives) {
  return Object{{"anyOf", std::move(alternatives)}};
}

AutomationValue point() {
  return Schema::array(Object{{"type", "number"}}, 2, 2);
}

AutomationValue unitRectangle() {
  return Schema::array(Object{{"type", "number"}, {"minimum", 0}, {"maximum", 1}}, 4, 4);
}

AutomationValue fourNumbers() {
  return Object{
      {"type", "array"}, {"items", Object{{"type", "number"}}}, {"minItems", 4}, {"maxItems", 4}};
}

AutomationValue pageNumber() {
  return Object{{"type", "integer"}, {"minimum", 1}, {"maximum", 10'000}};
}

AutomationValue booleanField() {
  return Object{{"type", "boolean"}};
}

AutomationValue coordinateSpace() {
  return Object{{"enum", Array{"source_normalized", "composition_pixels"}}};
}

// The property table and required list of one tool, filled in row order.
class ToolInput {
 public:
  void add(const std::string& name, AutomationValue schema, bool required = false) {
    m_properties.insert_or_assign(name, std::move(schema));
    if (required) m_required.push_back(name);
  }
  void text(const std::string& name, bool required = false, std::string description = {}) {
    const std::int64_t length = name == "image_base64" ? imageTextLength : textLength;
    add(name,
        Object{{"type", "string"}, {"description", std::move(description)}, {"maxLength", length}},
        required);
  }
  void options(const std::string& name, Array values, bool required = false) {
    add(name, Object{{"type", "string"}, {"enum", std::move(values)}}, required);
  }
  void flag(const std::string& name) { add(name, booleanField()); }
  void document() { text("document_id", true); }
  void edit() {
    document();
    text("expected_version", true);
    text("idempotency_key", true);
  }
  void extra(const std::string& keyword, AutomationValue value) {
    m_extra.insert_or_assign(keyword, std::move(value));
  }
  const AutomationValue& property(const std::string& name) const { return m_properties.at(name); }

  AutomationValue finish() const {
    Object schema = m_extra;
    schema.insert_or_assign("type", "object");
    schema.insert_or_assign("properties", m_properties);
    schema.insert_or_assign("required", strings(m_required));
    schema.insert_or_assign("additionalProperties", false);
    return schema;
  }

 private:
  Object m_properties;
  std::vector<std::string> m_required;
  Object m_extra;
};

void nativeActionInput(ToolInput& input) {
  const std::vector<std::string>& actions = AutomationContract::nativeActions();
  const std::vector<std::string>& documentActions = AutomationContract::documentActions();
  Array applicationActions;
  for (const std::string& action : actions) {
    if (std::find(documentActions.begin(), documentActions.end(), action) == documentActions.end())
      applicationActions.emplace_back(action);
  }
  input.options("action", strings(actions), true);
  input.text("document_id");
  input.text("expected_version");
  input.flag("confirm");
  input.text("expected_preferences_version");
  input.text("idempotency_key");
  input.text("history_action_id");
  input.text("expected_app_state_version");
  input.options("destination", Array{"content", "file"});
  input.text("filename");

  const Array historyActions{"undo_document", "redo_document"};
  input.extra(
      "oneOf",
      Array{
          Object{{"properties", Object{{"action", Object{{"enum", strings(documentActions)}}}}},
                 {"required", Array{"document_id", "expected_version"}}},
          Object{{"properties", Object{{"action", Object{{"enum", applicationActions}}}}},
                 {"not", noneOf({requiring("document_id"), requiring("expected_version")})}},
      });

  const AutomationValue quitting = Object{
      {"properties", Object{{"action", constant("quit_application")}, {"confirm", constant(true)}}},
      {"required", Array{"action", "confirm", "expected_app_state_version", "idempotency_key"}},
      {"not", noneOf({requiring("document_id"), requiring("expected_version"),
                      requiring("expected_preferences_version"), requiring("history_action_id")})},
  };
  const AutomationValue confirmedReset = Object{
      {"properties",
       Object{{"action", constant("reset_all_settings")}, {"confirm", constant(true)}}},
      {"required", Array{"confirm"}},
  };
  const AutomationValue otherwise = Object{
      {"not", noneOf({actionIs("quit_application"), requiring("expected_app_state_version")})},
      {"allOf",
       Array{
           Object{{"if", Object{{"properties", Object{{"confirm", constant(true)}}},
                                {"required", Array{"confirm"}}}},
                  {"then",
                   Object{{"properties", Object{{"action", constant("reset_all_settings")}}},
                          {"required", Array{"expected_preferences_version", "idempotency_key"}}}}},
           Object{{"if", requiring("confirm")}, {"then", actionIs("reset_all_settings")}},
           Object{{"if", actionIn(historyActions)},
                  {"then",
                   Object{{"required", Array{"history_action_id", "expected_preferences_version",
                                             "idempotency_key"}}}}},
           Object{{"if", requiring("history_action_id")}, {"then", actionIn(historyActions)}},
           Object{{"if", requiring("expected_preferences_version")},
                  {"then", Object{{"anyOf", Array{actionIn(historyActions), confirmedReset}}}}},
       }},
  };
  input.extra("anyOf", Array{quitting, otherwise});

  const AutomationValue toContent = Object{
      {"properties",
       Object{{"action", input.property("action")}, {"destination", constant("content")}}},
      {"required", Array{"action"}},
      {"additionalProperties", false},
  };
  const AutomationValue toFile = Object{
      {"properties", Object{{"action", input.property("action")},
                            {"filename", input.property("filename")},
                            {"idempotency_key", input.property("idempotency_key")},
                            {"destination", constant("file")}}},
      {"required", Array{"action", "destination", "idempotency_key"}},
      {"additionalProperties", false},
  };
  input.extra(
      "allOf",
      Array{
          Object{{"if", actionIs("resume_application")}, {"then", Object{{"maxProperties", 1}}}},
          Object{
              {"if", actionIs("connection_diagnostics")},
              {"then", Object{{"oneOf", Array{toContent, toFile}}}},
              {"else", Object{{"not", noneOf({requiring("destination"), requiring("filename")})}}}},
      });
}

void presentDocumentInput(ToolInput& input) {
  input.document();
  input.options("tool", toolIdentifierValues());
  input.text("expected_version");
  input.add("viewport_center",
            Object{{"type", "array"},
                   {"minItems", 2},
                   {"maxItems", 2},
                   {"items", Object{{"type", "number"}, {"minimum", 0}, {"maximum", 1}}}});
  input.options("inspector", Array{"annotation", "composition", "watermark"});
  input.options("window_state", Array{"normal", "minimized", "maximized", "fullscreen"});
  input.add("window_frame", fourNumbers());
  input.add("selection_id", Object{{"type", Array{"string", "null"}}});
  input.add("zoom",
            Object{{"oneOf", Array{Object{{"type", "number"}, {"minimum", 1}, {"maximum", 8}},
                                   constant("fit")}}});
  Array conditions;
  for (const char* name : {"tool", "selection_id", "zoom", "inspector", "viewport_center",
                           "window_state", "window_frame"}) {
    conditions.push_back(
        Object{{"anyOf", Array{Object{{"not", requiring(name)}}, requiring("expected_version")}}});
  }
  conditions.push_back(
      Object{{"not", Object{{"required", Array{"window_state", "window_frame"}}}}});
  input.extra("allOf", std::move(conditions));
}

void exportDocumentInput(ToolInput& input) {
  input.document();
  input.text("expected_version", true);
  input.text("idempotency_key", false,
             "Required for clipboard/file export; recover after an interrupted request.");
  input.options("format", Array{"png", "jpeg"});
  input.options("destination", Array{"image", "clipboard", "file", "finish", "copy"});
  input.text("filename");
  input.flag("padding");
  input.flag("remove_metadata");
  input.add("scale", Object{{"type", "number"}, {"minimum", 0.1}, {"maximum", 1}});
  input.add("quality", Object{{"type", "number"}, {"minimum", 0.05}, {"maximum", 1}});
  const AutomationValue finishing = Object{
      {"type", "object"},
      {"properties", Object{{"document_id", input.property("document_id")},
                            {"expected_version", input.property("expected_version")},
                            {"idempotency_key", input.property("idempotency_key")},
                            {"destination", Object{{"enum", Array{"finish", "copy"}}}}}},
      {"required", Array{"document_id", "expected_version", "destination", "idempotency_key"}},
      {"additionalProperties", false},
  };
  input.extra("oneOf",
              Array{
                  Object{{"properties", Object{{"destination", constant("image")}}}},
                  Object{{"properties",
                          Object{{"destination", Object{{"enum", Array{"clipboard", "file"}}}}}},
                         {"required", Array{"destination", "idempotency_key"}}},
                  finishing,
              });
}

AutomationValue buildOperationSchema() {
  const std::vector<std::string> tools = requiredToolIdentifiers();
  const AutomationValue boundedText = Schema::text(textLength);
  const AutomationValue allSettings = Schema::annotationSettings(std::nullopt);

  const Object common{
      {"id", boundedText},
      {"start", point()},
      {"end", point()},
      {"text", boundedText},
      {"title", boundedText},
      {"number", Schema::number(1, 9999, Schema::NumberKind::integer)},
      {"settings", allSettings},
      {"coordinate_space", coordinateSpace()},
      {"points", Schema::array(point(), 2, 4096)},
      {"regions", Schema::array(unitRectangle(), 1, 1024)},
      {"whole_line", Schema::flag()},
      {"text_box_height",
       Schema::nullable(Object{{"type", "number"}, {"minimum", 1}, {"maximum", 10'000}})},
  };
  auto branch = [](const std::string& op, Object properties,
                   const std::vector<std::string>& required) {
    properties.insert_or_assign("op", constant(op));
    std::vector<std::string> names{"op"};
    names.insert(names.end(), required.begin(), required.end());
    return Schema::object(std::move(properties), names);
  };
  const AutomationValue withoutStartOrEnd =
      Object{{"anyOf", Array{requiring("start"), requiring("end")}}};

  Array branches;
  for (const std::string& tool : tools) {
    Object table = common;
    table.erase("id");
    table.insert_or_assign("tool", constant(tool));
    table.insert_or_assign("settings", Schema::annotationSettings(tool));
    if (tool != "text") {
      table.erase("text");
      table.erase("title");
      table.erase("text_box_height");
    }
    if (tool != "counter") table.erase("number");
    if (tool != "highlight") {
      table.erase("whole_line");
      table.erase("regions");
    }
    if (tool != "freehand") table.erase("points");
    Object add = *branch("add", std::move(table), {"tool"}).object();
    Array alternatives{Object{{"required", Array{"start", "end"}}}};
    if (tool == "freehand")
      alternatives.push_back(Object{{"required", Array{"points"}}, {"not", withoutStartOrEnd}});
    if (tool == "highlight")
      alternatives.push_back(Object{{"required", Array{"regions"}}, {"not", withoutStartOrEnd}});
    add.insert_or_assign("oneOf", std::move(alternatives));
    branches.emplace_back(std::move(add));
  }
  branches.push_back(branch("update", common, {"id"}));
  for (const char* name : {"remove", "remove_target", "duplicate", "front", "back", "reset"})
    branches.push_back(
        Schema::object(Object{{"id", boundedText}, {"op", constant(name)}}, {"op", "id"}));
  branches.push_back(branch(
      "move",
      Object{{"id", boundedText}, {"delta", point()}, {"coordinate_space", coordinateSpace()}},
      {"id", "delta"}));
  branches.push_back(branch("remove_group", Object{{"group_id", boundedText}}, {"group_id"}));
  branches.push_back(
      branch("composition", Object{{"settings", Schema::compositionSettings()}}, {"settings"}));
  branches.push_back(branch("reset_all", Object{}, {}));

  Object unionTable = common;
  unionTable.insert_or_assign("op", boundedText);
  unionTable.insert_or_assign("tool", Object{{"enum", strings(tools)}});
  unionTable.insert_or_assign("group_id", boundedText);
  unionTable.insert_or_assign("delta", point());
  unionTable.insert_or_assign("settings",
                              Object{{"anyOf", Array{allSettings, Schema::compositionSettings()}}});
  Object schema = *Schema::object(std::move(unionTable), {"op"}).object();
  schema.insert_or_assign("oneOf", std::move(branches));
  return schema;
}

// --- compaction ---

using Visit = std::function<AutomationValue(const AutomationValue&)>;

bool isSchemaMap(std::string_view keyword) {
  return keyword == "properties" || keyword == "patternProperties" || keyword == "$defs" ||
         keyword == "dependentSchemas";
}

bool isSingleSchema(std::string_view keyword) {
  return keyword == "items" || keyword == "additionalProperties" || keyword == "contains" ||
         keyword == "not" || keyword == "if" || keyword == "then" || keyword == "else" ||
         keyword == "propertyNames";
}

bool isSchemaArray(std::string_view keyword) {
  return keyword == "allOf" || keyword == "anyOf" || keyword == "oneOf" || keyword == "prefixItems";
}

// `value` with `visit` applied at every sub-schema position; other members,
// and values that are not objects, stay as they are.
AutomationValue children(const AutomationValue& value, const Visit& visit) {
  const Object* members = value.object();
  if (!members) return value;
  Object result;
  for (const auto& [keyword, member] : *members) {
    if (isSchemaMap(keyword) && member.object()) {
      Object mapped;
      for (const auto& [name, schema] : *member.object()) mapped.emplace(name, visit(schema));
      result.emplace(keyword, std::move(mapped));
    } else if (isSingleSchema(keyword) && member.object()) {
      result.emplace(keyword, visit(member));
    } else if (isSchemaArray(keyword) && member.array()) {
      Array mapped;
      mapped.reserve(member.array()->size());
      for (const AutomationValue& schema : *member.array()) mapped.push_back(visit(schema));
      result.emplace(keyword, std::move(mapped));
    } else {
      result.emplace(keyword, member);
    }
  }
  return result;
}

}  // namespace

AutomationValue ToolSchemas::expandedSchema(std::string_view name) {
  ToolInput input;
  if (name == "get_capabilities") {
    input.options("category", Array{"annotations", "composition", "styles", "fonts"});
  } else if (name == "update_preferences") {
    input.text("expected_version", true);
    input.text("idempotency_key", true);
    input.add("changes", Schema::preferenceChanges(), true);
  } else if (name == "get_document_history" || name == "release_document") {
    input.document();
  } else if (name == "navigate_history") {
    input.edit();
    input.options("direction", Array{"undo", "redo"}, true);
    input.text("action_id", true);
  } else if (name == "set_document_page") {
    input.edit();
    input.add("page", pageNumber(), true);
  } else if (name == "perform_native_action") {
    nativeActionInput(input);
  } else if (name == "acquire_image") {
    input.flag("clean_copy");
    input.text("source", false,
               "Opaque handle from list_sources, or clipboard when explicitly requested and "
               "granted. Supply exactly one of source or image_base64.");
    input.add("rect", fourNumbers());
    input.text("image_base64", false,
               "Explicitly supplied image/PDF bytes. Never substitute unrelated screen contents.");
    input.text("idempotency_key", true);
    input.add("page", pageNumber());
    input.extra("oneOf", Array{requiring("source"), requiring("image_base64")});
  } else if (name == "inspect_document") {
    input.text("document_id");
    input.text("stage_id");
    input.options("view", Array{"source", "composition"});
    input.add("crop", fourNumbers());
    input.extra("oneOf", Array{requiring("document_id"), requiring("stage_id")});
  } else if (name == "mark_regions") {
    input.edit();
    input.options("treatment", Array{"automatic", "hand_drawn", "boxes", "circles", "arrows",
                                     "numbered", "highlight", "spotlight", "redact"});
    input.flag("presentation");
    const AutomationValue region = Object{
        {"type", "object"},
        {"properties", Object{{"rect", fourNumbers()}, {"label", Object{{"type", "string"}}}}},
        {"required", Array{"rect"}},
        {"additionalProperties", false},
    };
    input.add("regions",
              Object{{"type", "array"}, {"minItems", 1}, {"maxItems", 64}, {"items", region}},
              true);
  } else if (name == "edit_document") {
    input.edit();
    input.text("base_stage_id", false,
               "Optional immutable preview to refine before committing one native Undo action.");
    input.add("operations",
              Object{{"type", "array"},
                     {"minItems", 1},
                     {"maxItems", AutomationContract::maximumOperations},
                     {"items", operationSchema()}},
              true);
  } else if (name == "commit_edit") {
    input.text("stage_id", true);
    input.text("idempotency_key", true);
  } else if (name == "get_operation") {
    input.text("idempotency_key", true);
  } else if (name == "cancel_operation") {
    input.text("stage_id");
    input.text("idempotency_key");
    input.extra("oneOf", Array{requiring("stage_id"), requiring("idempotency_key")});
  } else if (name == "present_document") {
    presentDocumentInput(input);
  } else if (name == "export_document") {
    exportDocumentInput(input);
  }
  return input.finish();
}

const AutomationValue& ToolSchemas::operationSchema() {
  static const AutomationValue schema = buildOperationSchema();
  return schema;
}

AutomationValue ToolSchemas::compact(const AutomationValue& schema) {
  std::map<std::string, int> counts;
  std::map<std::string, AutomationValue> definitions;
  Visit collect = [&](const AutomationValue& value) -> AutomationValue {
    std::string form = value.canonicalData();
    if (form.size() >= compactionThreshold) {
      counts[form] += 1;
      definitions.insert_or_assign(form, value);
    }
    children(value, collect);
    return value;
  };
  collect(schema);

  // std::string orders its bytes as unsigned, so a proper prefix sorts first.
  std::map<std::string, std::string> names;
  for (const auto& [form, count] : counts) {
    if (count > 1) names.emplace(form, "input_" + std::to_string(names.size()));
  }
  if (names.empty()) return schema;

  Visit replace = [&](const AutomationValue& value) -> AutomationValue {
    auto named = names.find(value.canonicalData());
    if (named != names.end()) return Object{{"$ref", "#/$defs/" + named->second}};
    return children(value, replace);
  };
  Object root = schema.object() ? *children(schema, replace).object() : Object{};
  Object defs;
  for (const auto& [form, name] : names)
    defs.emplace(name, children(definitions.at(form), replace));
  root.insert_or_assign("$defs", std::move(defs));
  return root;
}

const AutomationValue& ToolSchemas::compactEditSchema() {
  static const AutomationValue schema = compact(expandedSchema("edit_document"));
  return schema;
}

}  // namespace quillmark
