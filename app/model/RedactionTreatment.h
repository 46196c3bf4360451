#pragma once

#include "app/model/Enumeration.h"

#include <span>
#include <string_view>

namespace quillmark {

// How a redaction covers its box.
enum class RedactionTreatment : int {
  solid = 0,
  labeled = 1,
  pattern = 2,
};

template <>
struct EnumerationRange<RedactionTreatment> {
  static constexpr int first = 0;
  static constexpr int count = 3;
};

std::string_view title(RedactionTreatment value);

// The picker offers solid and pattern; the label is switched on separately.
std::span<const RedactionTreatment> redactionTreatmentPickerOrder();

}  // namespace quillmark
