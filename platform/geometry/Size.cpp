#include "platform/geometry/Size.h"

#include "platform/geometry/AffineTransform.h"

namespace quillmark {

Size Size::applying(const AffineTransform& t) const {
  return {t.a * width + t.c * height, t.b * width + t.d * height};
}

}  // namespace quillmark
