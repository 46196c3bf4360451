#pragma once

#include "app/model/Enumeration.h"
#include "app/model/Ink.h"

#include <string_view>

namespace quillmark {

// The solid colours of the redact tool; stored as the raw value.
enum class RedactionColor : int {
  black = 0,
  white = 1,
  charcoal = 2,
  red = 3,
  yellow = 4,
};

template <>
struct EnumerationRange<RedactionColor> {
  static constexpr int first = 0;
  static constexpr int count = 5;
};

std::string_view title(RedactionColor color);
Ink ink(RedactionColor color);
// The contrasting label ink of the colour's ink.
Ink labelInk(RedactionColor color);

// What the renderer fills redaction masks with.
inline constexpr Ink redactionMaskInk{0, 0, 0, 1};

}  // namespace quillmark
