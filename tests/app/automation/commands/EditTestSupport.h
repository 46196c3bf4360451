#pragma once

// What the edit tests share: operations written as JSON text, annotations with
// identifiers a test can name, and a batch run with nothing but a snapshot.

#include "app/automation/commands/EditOperations.h"
#include "app/model/Annotation.h"
#include "app/model/CaptureSnapshot.h"
#include "shared/automation/AutomationValue.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <span>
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

// Equal but for the last digits of numbers (those that re-applying a size
// leaves in the geometry it scales, or a product such as 0.009 x 800).
inline bool nearlyEqual(const AutomationValue& left, const AutomationValue& right) {
  if (left.number() && right.number())
    return std::abs(*left.number() - *right.number()) <=
           1e-12 * std::max({1.0, std::abs(*left.number()), std::abs(*right.number())});
  if (left.array() && right.array()) {
    if (left.array()->size() != right.array()->size()) return false;
    for (std::size_t index = 0; index < left.array()->size(); ++index)
      if (!nearlyEqual((*left.array())[index], (*right.array())[index])) return false;
    return true;
  }
  if (left.object() && right.object()) {
    if (left.object()->size() != right.object()->size()) return false;
    for (const auto& [key, value] : *left.object()) {
      const AutomationValue* other = right[key];
      if (!other || !nearlyEqual(value, *other)) return false;
    }
    return true;
  }
  return left == right;
}

}  // namespace quillmark::test
