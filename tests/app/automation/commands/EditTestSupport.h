#pragma once

// What the edit tests share: operations written as JSON text, annotations with
// identifiers a test can name, and a batch run with nothing but a snapshot.

#include "app/automation/commands/EditOperations.h"
#include "app/model/Annotation.h"
#include "app/model/CaptureSnapshot.h"
#include "shared/automation/AutomationValue.h"

#include <string>
#include <string_view>
#include <vector>

namespace quillmark::test {

// The array a JSON text holds.
inline AutomationValue::Array arrayOf(std::string_view json) {
  return *AutomationValue::fromJson(json).array();
}

// "00000000-0000-4000-8000-0000000000NN".
inline Uuid numberedID(int number) {
  char text[37];
  std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012d", number);
  return *Uuid::parse(text);
}

inline Annotation annotationOf(Tool tool, int number, Point start = {10, 10},
                               Point end = {50, 40}) {
  Annotation annotation(tool, start, end);
  annotation.id = numberedID(number);
  return annotation;
}

inline AutomationCommands::Prepared prepared(
    std::string_view operations, const CaptureSnapshot& snapshot,
    std::span<const HighlightTextLine> lines = {},
    const AutomationCommands::ToolTemplates& defaults = {}) {
  return AutomationCommands::prepare(arrayOf(operations), snapshot, lines,
                                     AnnotationStyleEditing::Context::defaultContext(), defaults);
}

inline std::vector<Uuid> idsOf(const std::vector<Annotation>& annotations) {
  std::vector<Uuid> ids;
  for (const Annotation& annotation : annotations) ids.push_back(annotation.id);
  return ids;
}

}  // namespace quillmark::test
