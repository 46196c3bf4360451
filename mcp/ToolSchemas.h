#pragma once

// The JSON Schemas of the tools' arguments, as the tool declarations publish
// them. The helper checks arguments against them only for the parameters a
// tool takes and the length of its text fields (ToolArgumentCheck); the
// application checks every argument itself.

#include "shared/automation/AutomationValue.h"

#include <string_view>

namespace quillmark {

struct ToolSchemas {
  ToolSchemas() = delete;

  // The input schema of one tool; a name that is no tool gives the object
  // schema without properties.
  static AutomationValue expandedSchema(std::string_view name);
  // One element of edit_document's "operations": every property an operation
  // may use, and one closed "oneOf" branch per kind told apart by "op". Built once.
  static const AutomationValue& operationSchema();
  // Moves every sub-schema of at least 160 bytes (canonical JSON) that occurs
  // more than once into "$defs" of the root, named "input_0", "input_1", … in
  // the byte order of their canonical forms, with a "$ref" where each stood.
  static AutomationValue compact(const AutomationValue& schema);
  // compact(expandedSchema("edit_document")), built once.
  static const AutomationValue& compactEditSchema();

  static constexpr std::size_t compactionThreshold = 160;
};

}  // namespace quillmark
