#include "mcp/ResultSchemas.h"

#include "shared/automation/AutomationContract.h"
#include "shared/automation/AutomationInputSchema.h"

#include <QtGlobal>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <utility>
#include <vector>

namespace quillmark {
namespace {

using Object = AutomationValue::Object;
using Array = AutomationValue::Array;
using Schema = AutomationInputSchema;

[[noreturn]] void programmingError(const char* what) {
  qFatal("Result schemas: %s", what);
  std::abort();
}

AutomationValue string() {
  return Object{{"type", "string"}};
}
AutomationValue number() {
  return Object{{"type", "number"}};
}
AutomationValue boolean() {
  return Schema::flag();
}
AutomationValue nullable(AutomationValue schema) {
  return Schema::nullable(std::move(schema));
}
AutomationValue point() {
  return Schema::array(number(), 2, 2);
}
AutomationValue fourNumbers() {
  return Schema::array(number(), 4, 4);
}
AutomationValue listOf(AutomationValue items) {
  return Object{{"type", "array"}, {"items", std::move(items)}};
}
AutomationValue oneOf(const std::vector<std::string>& texts) {
  return ResultSchemas::strings(texts);
}
AutomationValue ref(const std::string& name) {
  return Object{{"$ref", "#/$defs/" + name}};
}
AutomationValue anyObject() {
  return Object{{"type", "object"}};
}
AutomationValue anything() {
  return Object{};
}

// The rows of a table, in order; "req" rows go into "required" in that order.
struct Row {
  std::string name;
  AutomationValue schema;
  bool required = false;
};

AutomationValue object(const std::vector<Row>& rows) {
  Object properties;
  std::vector<std::string> required;
  for (const Row& row : rows) {
    properties.insert_or_assign(row.name, row.schema);
    if (row.required) required.push_back(row.name);
  }
  return Schema::object(std::move(properties), required);
}

constexpr bool req = true;

const Array& catalogueTools() {
  const AutomationValue* annotations = Schema::catalog()["annotations"];
  if (!annotations || !annotations->array())
    programmingError("the settings catalogue has no annotations");
  return *annotations->array();
}

// How a result reports a setting of the catalogue type `kind`.
AutomationValue settingForm(const std::string& kind) {
  if (kind == "number") return number();
  if (kind == "bool" || kind == "boolean" || kind == "optional_bool") return boolean();
  if (kind == "color" || kind == "optional_color") return ref("rgba");
  if (kind == "colors") return ref("banner_colors");
  if (kind == "shadow") return ref("shadow");
  return string();
}

AutomationValue settingsDefinition() {
  Object properties;
  for (const AutomationValue& tool : catalogueTools()) {
    const AutomationValue* settings = tool["settings"];
    if (!settings || !settings->array()) programmingError("a catalogue tool has no settings");
    for (const AutomationValue& setting : *settings->array()) {
      const AutomationValue* id = setting["id"];
      const AutomationValue* type = setting["type"];
      if (!id || !id->string() || !type || !type->string())
        programmingError("a catalogue setting has no text id or type");
      properties.insert_or_assign(*id->string(), nullable(settingForm(*type->string())));
    }
  }
  return Schema::object(std::move(properties));
}

std::vector<std::string> toolIdentifiers() {
  std::vector<std::string> names;
  for (const AutomationValue& tool : catalogueTools()) {
    const AutomationValue* id = tool["id"];
    if (id && id->string()) names.push_back(*id->string());
  }
  return names;
}

AutomationValue preferencesValue() {
  Object toolDefaults;
  for (const AutomationValue& tool : catalogueTools()) {
    const AutomationValue* id = tool["id"];
    if (!id || !id->string()) programmingError("a catalogue tool has no id");
    toolDefaults.insert_or_assign(*id->string(), ref("settings"));
  }
  const AutomationValue shortcut =
      object({{"key", string(), req}, {"modifiers", listOf(string()), req}});
  Object properties{
      {"appearance", oneOf({"light", "dark", "system"})},
      {"shape_kind", oneOf({"rectangle", "circle"})},
      {"composition_defaults", ref("composition")},
      {"tool_defaults", Schema::object(std::move(toolDefaults))},
      {"area_shortcut", shortcut},
      {"full_shortcut", shortcut},
  };
  for (const char* name : {"setup_completed", "annotation_snapping", "copy_closes_editor",
                           "launch_at_login", "launch_at_login_requires_approval",
                           "automatic_update_checks", "automatic_update_downloads"})
    properties.emplace(name, boolean());
  // Every property is required, listed in ascending order, which is the
  // order of the object's keys.
  std::vector<std::string> required;
  for (const auto& [name, schema] : properties) required.push_back(name);
  return Schema::object(std::move(properties), required);
}

AutomationValue workspace() {
  std::vector<Row> timings;
  for (const std::string& tool : AutomationContract::tools())
    timings.push_back({tool, ref("diagnostic_timing")});
  timings.push_back({"unknown_tool", ref("diagnostic_timing")});
  return object({
      {"active_requests", number(), req},
      {"documents", number(), req},
      {"stages", number(), req},
      {"receipts", number(), req},
      {"interrupted_operations", number(), req},
      {"recovery_required", boolean(), req},
      {"request_timings", object(timings), req},
  });
}

AutomationValue transform() {
  return object({{"scale", point(), req},
                 {"offset", point()},
                 {"source_origin", point()},
                 {"units", string()}});
}

AutomationValue historyAction() {
  return object({{"action_id", string(), req}, {"title", string(), req}});
}

AutomationValue settingDescription() {
  return object({
      {"id", string(), req},
      {"type", string(), req},
      {"minimum", number()},
      {"maximum", number()},
      {"maximum_length", number()},
      {"options", listOf(anything())},
      {"properties", anyObject()},
      {"nullable", boolean()},
      {"supports_global_default", boolean()},
      {"units", string()},
      {"additional_properties", boolean()},
      {"default", anything()},
      {"clear", string()},
      {"selection_effects", string()},
  });
}

AutomationValue errorDefinition() {
  return object({{"code", string(), req},
                 {"message", string(), req},
                 {"committed", boolean(), req},
                 {"retryable", boolean(), req}});
}

std::vector<std::string> nativeActionStatuses() {
  // The native actions that finish at once report "complete"; "completed" is
  // kept for the receipts that spell it so.
  return {"completed", "complete", "handed_off", "quit_requested", "quit_cancelled"};
}

std::map<std::string, AutomationValue, std::less<>> buildDefinitions() {
  std::map<std::string, AutomationValue, std::less<>> table;

  table.emplace("rgba", fourNumbers());
  table.emplace("banner_colors",
                object({{"text", nullable(ref("rgba"))}, {"background", nullable(ref("rgba"))}}));
  const AutomationValue allSettings = Schema::annotationSettings(std::nullopt);
  const AutomationValue* shadow =
      allSettings["properties"] ? (*allSettings["properties"])["shadow"] : nullptr;
  if (!shadow) programmingError("the annotation settings have no shadow");
  table.emplace("shadow", ResultSchemas::readback(*shadow));
  table.emplace("composition", ResultSchemas::readback(Schema::compositionSettings()));
  table.emplace("settings", settingsDefinition());

  table.emplace("annotation", object({
                                  {"id", string(), req},
                                  {"tool", oneOf(toolIdentifiers()), req},
                                  {"start", point(), req},
                                  {"end", point(), req},
                                  {"text", string(), req},
                                  {"title", string(), req},
                                  {"number", number(), req},
                                  {"settings", ref("settings"), req},
                                  {"effective_settings", ref("settings"), req},
                                  {"coordinate_space", oneOf({"source_normalized"}), req},
                                  {"text_box_height", nullable(number())},
                                  {"points", listOf(point())},
                                  {"regions", listOf(fourNumbers())},
                                  {"group_id", string()},
                                  {"target_id", nullable(string())},
                                  {"target_role", string()},
                                  {"target_label", nullable(string())},
                              }));
  table.emplace("native_view",
                object({
                    {"active_tool", string(), req},
                    {"zoom", number(), req},
                    {"viewport_center", point(), req},
                    {"selected_annotation_id", nullable(string()), req},
                    {"inspector", oneOf({"annotation", "composition", "watermark"}), req},
                    {"window_frame", fourNumbers()},
                    {"window_coordinate_space", string()},
                    {"window_fullscreen", boolean()},
                    {"window_transitioning", boolean()},
                    {"window_visible", boolean()},
                    {"window_minimized", boolean()},
                    {"window_zoomed", boolean()},
                }));
  table.emplace("preferences_value", preferencesValue());
  table.emplace("diagnostic_timing", object({{"count", number(), req},
                                             {"total_seconds", number(), req},
                                             {"maximum_seconds", number(), req}}));
  std::vector<Row> reportPermissions;
  for (const char* name : {"capture", "existingDocuments", "editExistingDocuments", "clipboard",
                           "finishDocuments", "fileExport", "preferences"})
    reportPermissions.push_back({name, boolean()});
  table.emplace("diagnostic_report", object({
                                         {"api_version", number(), req},
                                         {"app_version", string(), req},
                                         {"edition", oneOf({"website", "app_store"}), req},
                                         {"macos_version", string(), req},
                                         {"enabled", boolean(), req},
                                         {"service_connection_present", boolean(), req},
                                         {"permissions", object(reportPermissions), req},
                                         {"workspace", workspace(), req},
                                     }));
  table.emplace("error", errorDefinition());

  table.emplace("preview", object({
                               {"document_id", string(), req},
                               {"incarnation", string(), req},
                               {"version", string(), req},
                               {"source_hash", string(), req},
                               {"source_width", number(), req},
                               {"source_height", number(), req},
                               {"density", number(), req},
                               {"view", oneOf({"source", "composition"}), req},
                               {"preview_width", number(), req},
                               {"preview_height", number(), req},
                               {"coordinate_space", oneOf({"source_normalized"}), req},
                               {"composition", ref("composition"), req},
                               {"annotations", listOf(ref("annotation")), req},
                               {"is_clean_review", boolean()},
                               {"clean_review_source_id", nullable(string())},
                               {"busy", boolean(), req},
                               {"preview_to_source", transform(), req},
                               {"preview_to_document", transform()},
                               {"preview_to_composition_pixels", transform()},
                               {"page", nullable(number()), req},
                               {"page_count", nullable(number()), req},
                               {"native_view", nullable(ref("native_view")), req},
                               {"committed", boolean(), req},
                               {"stage_id", string()},
                               {"status", string()},
                               {"selection_after_commit", string()},
                           }));
  table.emplace("stage", object({{"document_id", string(), req},
                                 {"stage_id", string(), req},
                                 {"version", string(), req},
                                 {"status", oneOf({"ready"}), req},
                                 {"committed", boolean(), req}}));
  table.emplace("commit", object({{"document_id", string(), req},
                                  {"version", string(), req},
                                  {"operation_id", string()},
                                  {"status", oneOf({"committed", "undone", "redone"}), req},
                                  {"committed", boolean(), req}}));
  table.emplace("export", object({
                              {"document_id", string(), req},
                              {"version", string(), req},
                              {"destination", oneOf({"image", "clipboard", "file"}), req},
                              {"mime_type", oneOf({"image/png", "image/jpeg"}), req},
                              {"width", number(), req},
                              {"height", number(), req},
                              {"sha256", string(), req},
                              {"committed", boolean(), req},
                              {"path", string()},
                              {"status", string()},
                          }));
  table.emplace("finish", object({
                              {"document_id", string(), req},
                              {"version", string(), req},
                              {"destination", oneOf({"finish", "copy"}), req},
                              {"operation_id", string()},
                              {"status", string(), req},
                              {"committed", nullable(boolean()), req},
                              {"copied", boolean(), req},
                              {"clipboard_cleared", boolean()},
                              {"saved", nullable(boolean()), req},
                              {"save_status", string(), req},
                              {"remembered_appearance", boolean(), req},
                              {"closed", boolean(), req},
                              {"path", string()},
                              {"error_code", string()},
                          }));
  table.emplace("preferences", object({{"preferences", ref("preferences_value"), req},
                                       {"preferences_version", string(), req},
                                       {"committed", boolean(), req}}));
  table.emplace("status", object({{"status", string(), req},
                                  {"committed", nullable(boolean()), req},
                                  {"recover_operation", string()},
                                  {"outcome", string()},
                                  {"retry_safe", boolean()}}));

  const AutomationValue annotationTool = object({{"id", string(), req},
                                                 {"title", string(), req},
                                                 {"settings", listOf(settingDescription()), req},
                                                 {"factory_defaults", ref("settings"), req}});
  const AutomationValue background = object({{"id", string(), req},
                                             {"title", string(), req},
                                             {"matching_border", nullable(string()), req}});
  const AutomationValue border = object({{"id", string(), req}, {"title", string(), req}});
  const AutomationValue colour = object({{"id", string(), req}, {"rgba", fourNumbers(), req}});
  const AutomationValue nativeAction = object({{"id", string(), req},
                                               {"requires_document", boolean(), req},
                                               {"requires_human", boolean(), req},
                                               {"requires_preferences", boolean(), req}});
  table.emplace("get_capabilities",
                object({
                    {"annotations", listOf(annotationTool)},
                    {"backgrounds", listOf(background)},
                    {"borders", listOf(border)},
                    {"colors", listOf(colour)},
                    {"composition", listOf(settingDescription())},
                    {"fonts", listOf(string())},
                    {"fonts_truncated", boolean()},
                    {"api_version", number(), req},
                    {"native_actions", listOf(nativeAction), req},
                    {"implemented_tools", listOf(string()), req},
                    {"trust", string(), req},
                    {"limits", Object{{"type", "object"}, {"additionalProperties", number()}}, req},
                }));

  const AutomationValue source = object({
      {"source", string(), req},
      {"kind", string(), req},
      {"document_id", string()},
      {"version", string()},
      {"title", string()},
      {"roles", listOf(string())},
      {"page", nullable(number())},
      {"expires_in_seconds", number()},
      {"frame", fourNumbers()},
      {"coordinate_space", string()},
  });
  table.emplace("list_sources",
                object({{"sources", listOf(source), req}, {"capture_error", errorDefinition()}}));

  std::vector<Row> permissions;
  for (const char* name : {"capture", "existing_documents", "edit_existing_documents",
                           "finish_documents", "clipboard", "file_export", "preferences"})
    permissions.push_back({name, boolean()});
  const AutomationValue display =
      object({{"frame", fourNumbers(), req}, {"coordinate_space", string(), req}});
  table.emplace("get_app_state", object({
                                     {"application_hidden", boolean()},
                                     {"app_state_version", string()},
                                     {"quit_pending", boolean()},
                                     {"displays", listOf(display)},
                                     {"app_version", string(), req},
                                     {"edition", oneOf({"website", "app_store"}), req},
                                     {"screen_recording_preflight", boolean(), req},
                                     {"capture_in_progress", boolean(), req},
                                     {"owned_documents", number(), req},
                                     {"permissions", object(permissions), req},
                                     {"export_folder_selected", boolean(), req},
                                     {"current_document_id", nullable(string())},
                                     {"last_capture_document_id", nullable(string())},
                                     {"preferences", ref("preferences_value")},
                                     {"preferences_version", string()},
                                 }));
  table.emplace("get_document_history", object({
                                            {"document_id", string(), req},
                                            {"version", string(), req},
                                            {"undo", nullable(historyAction()), req},
                                            {"redo", nullable(historyAction()), req},
                                            {"native_undo", nullable(historyAction())},
                                            {"native_redo", nullable(historyAction())},
                                            {"preferences_version", string()},
                                        }));
  table.emplace("perform_native_action",
                object({
                    {"diagnostics", ref("diagnostic_report")},
                    {"destination", oneOf({"content", "file"})},
                    {"mime_type", oneOf({"application/json"})},
                    {"bytes", number()},
                    {"sha256", string()},
                    {"path", string()},
                    {"status", oneOf(nativeActionStatuses()), req},
                    {"action", oneOf(AutomationContract::nativeActions()), req},
                    {"requires_human", boolean(), req},
                    {"committed", boolean(), req},
                    {"reason", string()},
                    {"requires_reacquire", boolean()},
                    {"document_id", string()},
                    {"version", string()},
                    {"native_view", nullable(ref("native_view"))},
                    {"preferences", ref("preferences_value")},
                    {"preferences_version", string()},
                }));
  table.emplace("present_document", object({{"document_id", string(), req},
                                            {"version", string(), req},
                                            {"presented", boolean(), req},
                                            {"copied_from_document_id", string()},
                                            {"native_view", ref("native_view")}}));
  table.emplace("release_document", object({{"released", boolean(), req}}));
  return table;
}

std::vector<std::string> resultForms(std::string_view name) {
  if (name == "acquire_image" || name == "inspect_document" || name == "set_document_page")
    return {"preview"};
  if (name == "edit_document" || name == "mark_regions")
    return {"preview", "stage", "commit", "status"};
  if (name == "commit_edit" || name == "navigate_history") return {"commit"};
  if (name == "export_document") return {"export", "finish"};
  if (name == "update_preferences") return {"preferences"};
  if (name == "get_operation" || name == "cancel_operation")
    return {"preview", "stage",       "commit", "export",
            "finish",  "preferences", "status", "perform_native_action"};
  return {std::string(name)};
}

// "#/$defs/name" gives "name"; empty pieces are skipped.
std::string lastPathPiece(const std::string& text) {
  std::string last;
  std::string piece;
  for (char c : text) {
    if (c != '/') {
      piece += c;
      continue;
    }
    if (!piece.empty()) last = std::move(piece);
    piece.clear();
  }
  return piece.empty() ? last : piece;
}

// Copies into `defs` every definition that `value` references, directly or
// through the definitions it copies; each at most once.
void include(const AutomationValue& value, Object& defs) {
  if (const Array* elements = value.array()) {
    for (const AutomationValue& element : *elements) include(element, defs);
    return;
  }
  const Object* members = value.object();
  if (!members) return;
  if (const AutomationValue* reference = value["$ref"]; reference && reference->string()) {
    const std::string name = lastPathPiece(*reference->string());
    if (!defs.contains(name)) {
      const auto& table = ResultSchemas::definitions();
      auto found = table.find(name);
      if (found == table.end()) programmingError("a reference names no definition");
      defs.emplace(name, found->second);
      include(found->second, defs);
    }
  }
  for (const auto& [key, member] : *members) include(member, defs);
}

}  // namespace

const std::map<std::string, AutomationValue, std::less<>>& ResultSchemas::definitions() {
  static const std::map<std::string, AutomationValue, std::less<>> table = buildDefinitions();
  return table;
}

AutomationValue ResultSchemas::schema(std::string_view name) {
  std::vector<std::string> forms = resultForms(name);
  for (const std::string& form : forms) {
    if (!definitions().contains(form)) programmingError("a tool's result form is not defined");
  }
  forms.push_back("error");
  Array references;
  for (const std::string& form : forms) references.push_back(ref(form));
  Object defs;
  for (const AutomationValue& reference : references) include(reference, defs);
  return Object{{"type", "object"}, {"anyOf", std::move(references)}, {"$defs", std::move(defs)}};
}

AutomationValue ResultSchemas::readback(const AutomationValue& schema) {
  const Object* members = schema.object();
  if (!members) return schema;
  if (const AutomationValue* values = schema["enum"]; values && values->array()) {
    std::set<std::string> kinds;
    for (const AutomationValue& value : *values->array()) {
      switch (value.kind()) {
        case AutomationValue::Kind::number:
          kinds.insert("number");
          break;
        case AutomationValue::Kind::boolean:
          kinds.insert("boolean");
          break;
        case AutomationValue::Kind::null:
          kinds.insert("null");
          break;
        default:
          kinds.insert("string");
          break;
      }
    }
    return Object{{"type", Array(kinds.begin(), kinds.end())}};
  }
  Object result;
  for (const auto& [key, member] : *members) {
    if (key == "minimum" || key == "maximum" || key == "minLength" || key == "maxLength" ||
        key == "pattern")
      continue;
    if (key == "properties") {
      if (!member.object()) programmingError("\"properties\" is not an object");
      Object properties;
      for (const auto& [name, property] : *member.object())
        properties.emplace(name, readback(property));
      result.emplace(key, std::move(properties));
    } else if (key == "items") {
      result.emplace(key, readback(member));
    } else if (key == "anyOf" || key == "oneOf") {
      if (!member.array()) programmingError("\"anyOf\" or \"oneOf\" is not an array");
      Array alternatives;
      for (const AutomationValue& alternative : *member.array())
        alternatives.push_back(readback(alternative));
      result.emplace(key, std::move(alternatives));
    } else {
      result.emplace(key, member);
    }
  }
  return result;
}

AutomationValue ResultSchemas::strings(const std::vector<std::string>& texts) {
  return Object{{"enum", Array(texts.begin(), texts.end())}};
}

}  // namespace quillmark
