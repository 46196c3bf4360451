#pragma once

#include "platform/geometry/AffineTransform.h"
#include "platform/geometry/Rect.h"

#include <ostream>

namespace quillmark {

inline void PrintTo(const Point& p, std::ostream* out) {
  *out << "(" << p.x << ", " << p.y << ")";
}

inline void PrintTo(const Rect& r, std::ostream* out) {
  *out << "(" << r.origin.x << ", " << r.origin.y << ", " << r.size.width << ", " << r.size.height
       << ")";
}

inline void PrintTo(const AffineTransform& t, std::ostream* out) {
  *out << "[" << t.a << " " << t.b << " " << t.c << " " << t.d << " " << t.tx << " " << t.ty << "]";
}

}  // namespace quillmark
