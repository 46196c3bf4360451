#pragma once

namespace quillmark {

struct Point;
struct Size;
struct Rect;
struct AffineTransform;

}  // namespace quillmark
