#pragma once

// The helper's 18 tool declarations, as `tools/list` and `--describe-tools`
// publish them, and the `--self-check` report.

#include "platform/coding/KeyedValue.h"

#include <string>
#include <string_view>

namespace quillmark {

struct ToolDefinitions {
  ToolDefinitions() = delete;

  // The declarations in the contract's order, each with "name",
  // "description", "inputSchema", "outputSchema" and "annotations". Built
  // once, on first use.
  static const KeyedValue& tools();
  // The result of `tools/list`: every declaration in one page.
  static const KeyedValue& listResult();

  // "Edit image annotations" for edit_document; otherwise the name with "_"
  // as spaces, each word capitalised.
  static std::string displayTitle(std::string_view name);

  // The declarations as compact JSON, without a final newline.
  static std::string describeToolsJson();
  // {"api_version":1,"protocol_versions":[…],"tools":[…]}: canonical JSON
  // (sorted keys), without a final newline.
  static std::string selfCheckJson();
};

}  // namespace quillmark
