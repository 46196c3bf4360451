#pragma once

// A colour with a light and a dark value, resolved when it is drawn against
// the appearance current for drawing, so a switch of appearance needs no
// rebuilding: the next paint picks the other value.

#include "platform/appearance/Appearance.h"

#include <QColor>

#include <cstdint>

namespace quillmark {

struct DynamicColor {
  QColor light;
  QColor dark;

  bool operator==(const DynamicColor&) const = default;

  QColor resolve(Appearance appearance) const {
    return appearance == Appearance::dark ? dark : light;
  }
  // Against the appearance current for drawing.
  QColor resolved() const { return resolve(currentDrawingAppearance()); }
  // The resolved colour with another alpha.
  QColor resolved(double alpha) const;

  // Both values the same.
  static DynamicColor fixed(const QColor& color) { return {color, color}; }
};

// Two colours written 0xRRGGBB (bits above the low 24 are ignored), opaque.
DynamicColor dynamicColor(std::uint32_t light, std::uint32_t dark);
// An opaque sRGB colour of a 0xRRGGBB value.
QColor colorFromHex(std::uint32_t value);

}  // namespace quillmark

// Defines `const DynamicColor& name()` of two 0xRRGGBB values. Function-local
// statics: built once, safely even when first touched from two threads.
#define QUILLMARK_DEFINE_DYNAMIC_COLOR(name, light, dark)                                  \
  const ::quillmark::DynamicColor& name() {                                                \
    static const ::quillmark::DynamicColor color = ::quillmark::dynamicColor(light, dark); \
    return color;                                                                          \
  }
