/*
 * Every function here keeps one colour pair, light value first and dark second, in a local static
 * and returns a reference to it. Callers thus share one object, which they resolve to a plain
 * colour when they draw.
 */
#include "app/chrome/SettingsPalette.h"

namespace quillmark::SettingsPalette {

const DynamicColor& controlStart() {
  // Built at the first call, so use from another file's static initialiser is fine too; the
  // language guarantees a single construction even across threads.
  static const DynamicColor color = dynamicColor(0xF6F8FC, 0x1C222C);
  return color;
}

const DynamicColor& controlEnd() {
  static const DynamicColor color = dynamicColor(0xFFFFFF, 0x252D3A);
  return color;
}

const DynamicColor& accent() {
  static const DynamicColor color = dynamicColor(0x087AFF, 0x3CA4FF);
  return color;
}

const DynamicColor& controlBorder() {
  static const DynamicColor color = dynamicColor(0xDFE7F4, 0x3A4658);
  return color;
}

const DynamicColor& primaryText() {
  static const DynamicColor color = dynamicColor(0x111B30, 0xF0F4FC);
  return color;
}

const DynamicColor& secondaryText() {
  static const DynamicColor color = dynamicColor(0x6B7899, 0xABBDDD);
  return color;
}

const DynamicColor& backgroundStart() {
  static const DynamicColor color = dynamicColor(0xFFFFFF, 0x1D232D);
  return color;
}

const DynamicColor& backgroundEnd() {
  static const DynamicColor color = dynamicColor(0xFCFDFF, 0x151A22);
  return color;
}

const DynamicColor& tileFill() {
  static const DynamicColor color = dynamicColor(0xEAF0F8, 0x2C3647);
  return color;
}

}  // namespace quillmark::SettingsPalette
