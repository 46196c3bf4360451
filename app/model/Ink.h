#pragma once

class QColor;

namespace quillmark {

class KeyedValue;
class ValueReader;

// Hue, saturation and brightness of an sRGB colour, each 0...1 (hue 1 is hue 0).
struct HueSaturationBrightness {
  double hue = 0;
  double saturation = 0;
  double brightness = 0;
  double alpha = 1;
  bool operator==(const HueSaturationBrightness&) const = default;
};

// The model's one colour: sRGB components with straight alpha, normally 0...1.
// Equality is exact.
struct Ink {
  double r = 0;
  double g = 0;
  double b = 0;
  double a = 1;

  bool operator==(const Ink&) const = default;

  // Each component clamped to 0...1 (not finite gives 0); alpha 1.
  static Ink opaque(double red, double green, double blue);

  // The colour in sRGB with its components as they are. An invalid colour
  // stands for a failed conversion and gives the system pink.
  static Ink fromColor(const QColor& color);
  QColor color() const;

  // Standard HSB of the components as they are, and its inverse (hue taken
  // modulo 1, saturation and brightness clamped to 0...1).
  HueSaturationBrightness hueSaturationBrightness() const;
  static Ink fromHueSaturationBrightness(double hue, double saturation, double brightness,
                                         double alpha = 1);

  // For marks drawn on a white ground: black for (near) white, else white.
  // Alpha is not looked at.
  Ink contrastingInk() const;
  // Black or white by relative luminance (threshold 0.179, which gives white).
  static Ink contrastingLabelInk(double red, double green, double blue);

  // A keyed record {"r", "g", "b", "a"}; all four keys are required.
  KeyedValue encode() const;
  static Ink decode(const ValueReader& reader);

  static const Ink black;
  static const Ink white;
  static const Ink clear;
  static const Ink defaultMarkup;
  static const Ink defaultFreehand;
  static const Ink systemBlue;
  static const Ink systemPink;
};

inline constexpr Ink Ink::black{0, 0, 0, 1};
inline constexpr Ink Ink::white{1, 1, 1, 1};
inline constexpr Ink Ink::clear{0, 0, 0, 0};
inline constexpr Ink Ink::defaultMarkup{1, 20.0 / 255, 147.0 / 255, 1};
inline constexpr Ink Ink::defaultFreehand{1, 0.22, 0.3, 1};
// The light-appearance system colours (255, 45, 85) and (0, 122, 255) as sRGB.
inline constexpr Ink Ink::systemBlue{0, 122.0 / 255, 1, 1};
inline constexpr Ink Ink::systemPink{1, 45.0 / 255, 85.0 / 255, 1};

// An 8-bit sRGB colour, alpha 1.
constexpr Ink inkFromBytes(int red, int green, int blue) {
  return Ink{red / 255.0, green / 255.0, blue / 255.0, 1};
}

}  // namespace quillmark
