#pragma once

#include "app/model/Enumeration.h"

#include <string_view>

namespace quillmark {

// Shadow preset of an annotation; the layers are in AnnotationShadow.
enum class ShadowElevation : int {
  none = 0,
  subtle = 1,
  floating = 2,
  sticker = 3,
  custom = 4,
};

template <>
struct EnumerationRange<ShadowElevation> {
  static constexpr int first = 0;
  static constexpr int count = 5;
};

std::string_view title(ShadowElevation value);

}  // namespace quillmark
