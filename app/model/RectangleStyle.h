#pragma once

namespace quillmark {
struct Rect;
}

namespace quillmark::RectangleStyle {

inline constexpr double defaultRounding = 0.2;

// The corner radius of a rounded rectangle: at least 4, otherwise the shorter
// side times a factor that grows with the rounding (0.08...0.48).
double cornerRadius(double rounding, const Rect& rectangle);

// 0...1; not finite gives 0.
double clampedRounding(double rounding);

}  // namespace quillmark::RectangleStyle
