/*
 * Defines the editor's colours as pairs, one for light and one for dark appearance, which painting
 * code resolves when it draws. Pairs written in hex go through a macro; those written as fractions
 * go through components() and sit in function-local statics, built on the first call and handed
 * out by reference afterwards.
 */
#include "app/chrome/EditorPalette.h"

#include "platform/appearance/SystemColors.h"

namespace quillmark::EditorPalette {

namespace {

// The first three arguments are the light colour, the last three the dark one, each a fraction of
// full intensity: 0.1255 is about 32 of 255.
DynamicColor components(double lr, double lg, double lb, double dr, double dg, double db) {
  return {QColor::fromRgbF(static_cast<float>(lr), static_cast<float>(lg), static_cast<float>(lb)),
          QColor::fromRgbF(static_cast<float>(dr), static_cast<float>(dg), static_cast<float>(db))};
}

}  // namespace

QUILLMARK_DEFINE_DYNAMIC_COLOR(controlSurface, 0xF8FAFF, 0x101B2D)
QUILLMARK_DEFINE_DYNAMIC_COLOR(headerBackground, 0xFAFBFF, 0x141F32)
QUILLMARK_DEFINE_DYNAMIC_COLOR(inspectorBackground, 0xF5F8FE, 0x22344F)
QUILLMARK_DEFINE_DYNAMIC_COLOR(inspectorBottom, 0xEEF4FE, 0x142238)
QUILLMARK_DEFINE_DYNAMIC_COLOR(railBackground, 0xF7FAFF, 0x223552)
QUILLMARK_DEFINE_DYNAMIC_COLOR(railBottom, 0xEEF4FF, 0x142139)
QUILLMARK_DEFINE_DYNAMIC_COLOR(settingsFill, 0xEAF0F8, 0x1B2941)
QUILLMARK_DEFINE_DYNAMIC_COLOR(controlBorder, 0xDCE5F2, 0x304666)
QUILLMARK_DEFINE_DYNAMIC_COLOR(cardFill, 0xFFFFFF, 0x2C4162)
QUILLMARK_DEFINE_DYNAMIC_COLOR(panelFill, 0xF5F8FE, 0x16263F)
QUILLMARK_DEFINE_DYNAMIC_COLOR(trackFill, 0xD7DEEA, 0x30496F)

const DynamicColor& primaryText() {
  static const DynamicColor color = components(0.1255, 0.1608, 0.2196, 0.949, 0.965, 1.0);
  return color;
}

const DynamicColor& secondaryText() {
  static const DynamicColor color = components(0.3843, 0.4275, 0.498, 0.659, 0.722, 0.82);
  return color;
}

// Hands on the system's own colour, so disabled text has no pair of its own here.
const DynamicColor& disabledText() {
  return SystemColors::disabledControlText();
}

const DynamicColor& accent() {
  static const DynamicColor color = components(0.0863, 0.451, 0.9765, 0.025, 0.46, 1.0);
  return color;
}

QUILLMARK_DEFINE_DYNAMIC_COLOR(accentText, 0x0A5FD0, 0x6CB8FF)

}  // namespace quillmark::EditorPalette

namespace quillmark {

// Returns a new value on each call, unlike the shared references above.
DynamicColor selectedTint() {
  return dynamicColor(0x0675FF, 0x2AB4FF);
}

}  // namespace quillmark
