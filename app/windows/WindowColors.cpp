/*
 * Supplies the tint colours as light and dark pairs: systemBlue forwards to the platform's
 * SystemColors, while the macro defines the others here from two 0xRRGGBB values, the light one
 * first.
 */
#include "app/windows/WindowColors.h"

#include "platform/appearance/SystemColors.h"

namespace quillmark::WindowColors {

const DynamicColor& systemBlue() {
  return SystemColors::systemBlue();
}

QUILLMARK_DEFINE_DYNAMIC_COLOR(systemGreen, 0x34C759, 0x30D158)
QUILLMARK_DEFINE_DYNAMIC_COLOR(systemOrange, 0xFF9500, 0xFF9F0A)
QUILLMARK_DEFINE_DYNAMIC_COLOR(systemPink, 0xFF2D55, 0xFF375F)
QUILLMARK_DEFINE_DYNAMIC_COLOR(systemPurple, 0xAF52DE, 0xBF5AF2)
QUILLMARK_DEFINE_DYNAMIC_COLOR(systemRed, 0xFF3B30, 0xFF453A)
QUILLMARK_DEFINE_DYNAMIC_COLOR(systemYellow, 0xFFCC00, 0xFFD60A)
QUILLMARK_DEFINE_DYNAMIC_COLOR(link, 0x0068DA, 0x419CFF)

}  // namespace quillmark::WindowColors
