#pragma once

#include "platform/geometry/Rect.h"

#include <cmath>

namespace quillmark {

// Finite, not null and not empty: a rectangle worth drawing or testing.
inline bool isUsableRect(const Rect& rect) {
  return std::isfinite(rect.origin.x) && std::isfinite(rect.origin.y) &&
         std::isfinite(rect.size.width) && std::isfinite(rect.size.height) && !rect.isEmpty();
}

}  // namespace quillmark
