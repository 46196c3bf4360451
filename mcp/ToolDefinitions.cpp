#include "mcp/ToolDefinitions.h"

#include "mcp/MCPServer.h"
#include "mcp/ResultSchemas.h"
#include "mcp/ToolSchemas.h"
#include "platform/coding/Json.h"
#include "shared/automation/AutomationContract.h"
#include "shared/automation/AutomationValue.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace quillmark {
namespace {

constexpr std::array<std::string_view, 6> readOnlyTools = {
    "get_capabilities", "list_sources",  "inspect_document",
    "get_operation",    "get_app_state", "get_document_history",
};
constexpr std::array<std::string_view, 7> destructiveTools = {
    "commit_edit",        "release_document",  "export_document",       "navigate_history",
    "update_preferences", "set_document_page", "perform_native_action",
};
constexpr std::array<std::string_view, 2> repeatableWithEffectTools = {
    "perform_native_action",
    "present_document",
};

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

KeyedValue declaration(const std::string& name) {
  const auto& descriptions = AutomationContract::descriptions();
  const auto described = descriptions.find(name);
  const std::string description =
      "Quillmark: " + (described == descriptions.end() ? std::string() : described->second);
  const AutomationValue input = name == "edit_document" ? ToolSchemas::compactEditSchema()
                                                        : ToolSchemas::expandedSchema(name);

  KeyedValue annotations = KeyedValue::dictionary();
  annotations.set("title", "Quillmark: " + ToolDefinitions::displayTitle(name));
  annotations.set("readOnlyHint", contains(readOnlyTools, name));
  annotations.set("destructiveHint", contains(destructiveTools, name));
  annotations.set("idempotentHint", !contains(repeatableWithEffectTools, name));
  annotations.set("openWorldHint", false);

  KeyedValue tool = KeyedValue::dictionary();
  tool.set("name", name);
  tool.set("description", description);
  tool.set("inputSchema", input.decode());
  tool.set("outputSchema", ResultSchemas::schema(name).decode());
  tool.set("annotations", std::move(annotations));
  return tool;
}

}  // namespace

const KeyedValue& ToolDefinitions::tools() {
  static const KeyedValue declarations = [] {
    KeyedValue list = KeyedValue::array();
    for (const std::string& name : AutomationContract::implementedTools())
      list.append(declaration(name));
    return list;
  }();
  return declarations;
}

const KeyedValue& ToolDefinitions::listResult() {
  static const KeyedValue result = [] {
    KeyedValue value = KeyedValue::dictionary();
    value.set("tools", tools());
    return value;
  }();
  return result;
}

std::string ToolDefinitions::displayTitle(std::string_view name) {
  if (name == "edit_document") return "Edit image annotations";
  std::string title;
  bool wordStart = true;
  for (char c : name) {
    if (c == '_') {
      title += ' ';
      wordStart = true;
      continue;
    }
    const auto byte = static_cast<unsigned char>(c);
    title += static_cast<char>(wordStart ? std::toupper(byte) : std::tolower(byte));
    wordStart = false;
  }
  return title;
}

std::string ToolDefinitions::describeToolsJson() {
  return writeJson(tools(), JsonForm::standard);
}

std::string ToolDefinitions::selfCheckJson() {
  KeyedValue versions = KeyedValue::array();
  for (const std::string& version : MCPServer::supportedProtocolVersions())
    versions.append(version);
  KeyedValue names = KeyedValue::array();
  for (const std::string& name : AutomationContract::implementedTools()) names.append(name);
  KeyedValue report = KeyedValue::dictionary();
  report.set("api_version", AutomationContract::version);
  report.set("protocol_versions", std::move(versions));
  report.set("tools", std::move(names));
  return writeJson(report, JsonForm::canonical);
}

}  // namespace quillmark
