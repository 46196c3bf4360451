#pragma once

class QColor;

namespace quillmark {

// An sRGB colour with straight alpha, components normally 0...1; drawing
// clamps them (a component that is not finite draws as 0).
struct Color {
  double r = 0;
  double g = 0;
  double b = 0;
  double a = 1;

  bool operator==(const Color&) const = default;

  static constexpr Color gray(double white, double alpha = 1) {
    return {white, white, white, alpha};
  }
  Color withAlpha(double alpha) const { return {r, g, b, alpha}; }

  // Clamped to 0...1, in Qt's sRGB.
  QColor toQColor() const;
  static Color fromQColor(const QColor& color);

  static const Color black;
  static const Color white;
  static const Color clear;
};

inline constexpr Color Color::black{0, 0, 0, 1};
inline constexpr Color Color::white{1, 1, 1, 1};
inline constexpr Color Color::clear{0, 0, 0, 0};

}  // namespace quillmark
