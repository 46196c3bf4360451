#pragma once

// The JSON Schemas of the structured content of tool results: named
// definitions, and the output schema of each tool made from them. The helper
// passes results through unchanged and never checks them against these.

#include "shared/automation/AutomationValue.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace quillmark {

struct ResultSchemas {
  ResultSchemas() = delete;

  // The 25 definitions by name, built once.
  static const std::map<std::string, AutomationValue, std::less<>>& definitions();
  // {type: object, anyOf: references to the forms the tool's results take,
  // always ending with "error", $defs: exactly the definitions they reach}.
  // `name` must be one of the 18 tools.
  static AutomationValue schema(std::string_view name);

  // The schema of an input value as a result reports it: bounds and patterns
  // dropped, an enumeration reduced to the kinds of its values.
  static AutomationValue readback(const AutomationValue& schema);
  // {enum: the texts}, with no type.
  static AutomationValue strings(const std::vector<std::string>& texts);
};

}  // namespace quillmark
