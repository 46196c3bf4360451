#pragma once

#include "platform/geometry/Size.h"
#include "platform/graphics/Color.h"

namespace quillmark {

// A shadow as Core Graphics takes it: offset and blur in device pixels,
// y up, whatever the current transform.
struct Shadow {
  Size offset;
  double blur = 0;
  Color color{0, 0, 0, 1.0 / 3.0};

  bool operator==(const Shadow&) const = default;
};

}  // namespace quillmark
