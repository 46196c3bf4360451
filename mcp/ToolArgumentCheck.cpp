#include "mcp/ToolArgumentCheck.h"

#include "mcp/ToolSchemas.h"
#include "shared/automation/AutomationArguments.h"
#include "shared/automation/AutomationContract.h"
#include "shared/automation/AutomationFailure.h"
#include "shared/automation/AutomationValue.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace quillmark {
namespace {

struct ToolParameters {
  std::set<std::string, std::less<>> names;
  // The text fields limited to the contract's text length.
  std::set<std::string, std::less<>> texts;
};

ToolParameters parametersOf(std::string_view tool) {
  ToolParameters parameters;
  const AutomationValue schema = ToolSchemas::expandedSchema(tool);
  const AutomationValue* properties = schema["properties"];
  if (!properties || !properties->object()) return parameters;
  for (const auto& [name, property] : *properties->object()) {
    parameters.names.insert(name);
    const AutomationValue* type = property["type"];
    const AutomationValue* length = property["maxLength"];
    if (type && type->string() && *type->string() == "string" && length && length->number() &&
        *length->number() == double(AutomationContract::maximumTextLength)) {
      parameters.texts.insert(name);
    }
  }
  return parameters;
}

// Built once per tool: the edit schema takes a while.
const ToolParameters& cachedParametersOf(std::string_view tool) {
  static std::mutex lock;
  static std::map<std::string, ToolParameters, std::less<>> cache;
  std::lock_guard guard(lock);
  auto found = cache.find(tool);
  if (found == cache.end()) found = cache.emplace(std::string(tool), parametersOf(tool)).first;
  return found->second;
}

}  // namespace

void ToolArgumentCheck::check(std::string_view tool, const KeyedValue& arguments) {
  const auto& tools = AutomationContract::implementedTools();
  if (std::find(tools.begin(), tools.end(), tool) == tools.end()) return;
  if (!arguments.isDictionary()) return;
  const ToolParameters& parameters = cachedParametersOf(tool);

  // The application holds the keys in their normal form, in code point order,
  // and names the first it does not take.
  std::optional<std::string> unknown;
  for (const auto& [key, value] : arguments.asDictionary()) {
    if (parameters.names.contains(key)) continue;
    std::string normalized = AutomationValue::normalizedKey(key);
    if (parameters.names.contains(normalized)) continue;
    if (!unknown || normalized < *unknown) unknown = std::move(normalized);
  }
  if (unknown) throw AutomationFailure::invalid("Unknown parameter: " + *unknown + ".");

  for (const auto& [key, value] : arguments.asDictionary()) {
    if (!value.isString()) continue;
    std::string normalized = AutomationValue::normalizedKey(key);
    if (!parameters.texts.contains(normalized)) continue;
    if (exceedsCharacters(value.asString(), AutomationContract::maximumTextLength)) {
      throw AutomationFailure("LIMIT_EXCEEDED", normalized + " is too long.", Committed::no,
                              Retryable::no);
    }
  }
}

}  // namespace quillmark
