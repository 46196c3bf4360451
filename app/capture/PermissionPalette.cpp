/*
 * Builds the two-tone colours of the permission views, pairing a light and a dark value in one
 * DynamicColor. Each accessor returns a reference to its own static, so callers share one object
 * that stays valid until the program exits. One macro writes the accessors of both namespaces,
 * which is why it is undefined after the second.
 */
#include "app/capture/PermissionPalette.h"

namespace quillmark::PermissionPalette {

// Function-local statics: built once, safely even when first touched from two threads.
#define QUILLMARK_PERMISSION_COLOR(name, light, dark)            \
  const DynamicColor& name() {                                   \
    static const DynamicColor color = dynamicColor(light, dark); \
    return color;                                                \
  }

// The light tone comes first, the dark one second, as 0xRRGGBB. Swapped arguments would still
// compile, since both are plain integers.
QUILLMARK_PERMISSION_COLOR(surface, 0xFFFFFF, 0x151F2D)
QUILLMARK_PERMISSION_COLOR(backdrop, 0xFAFBFF, 0x0F1823)
QUILLMARK_PERMISSION_COLOR(primaryText, 0x10182A, 0xF4F7FD)
QUILLMARK_PERMISSION_COLOR(secondaryText, 0x59657D, 0xBCC8DA)
QUILLMARK_PERMISSION_COLOR(panelTop, 0xF5F7FC, 0x202D3D)
QUILLMARK_PERMISSION_COLOR(panelBottom, 0xECEFF6, 0x192432)
QUILLMARK_PERMISSION_COLOR(border, 0xDCE3EF, 0x3A4A60)
QUILLMARK_PERMISSION_COLOR(tintTop, 0xEEF2FF, 0x142D51)
QUILLMARK_PERMISSION_COLOR(tintBottom, 0xF4F6FF, 0x12253E)
QUILLMARK_PERMISSION_COLOR(badgeTop, 0xE9E6FF, 0x2356AD)
QUILLMARK_PERMISSION_COLOR(badgeBottom, 0xE7EDFF, 0x323F83)
QUILLMARK_PERMISSION_COLOR(badgeInk, 0x3632ED, 0xFFFFFF)
QUILLMARK_PERMISSION_COLOR(footer, 0xF2F5FC, 0x131D2B)
QUILLMARK_PERMISSION_COLOR(accent, 0x006AFF, 0x0879FF)
QUILLMARK_PERMISSION_COLOR(link, 0x0066E5, 0x38A4FF)

}  // namespace quillmark::PermissionPalette

namespace quillmark::PermissionSystemColors {

// These accessors have a namespace of their own, so a palette colour may share a name with one of
// them.
QUILLMARK_PERMISSION_COLOR(red, 0xFF3B30, 0xFF453A)
QUILLMARK_PERMISSION_COLOR(orange, 0xFF9500, 0xFF9F0A)
QUILLMARK_PERMISSION_COLOR(green, 0x34C759, 0x30D158)
QUILLMARK_PERMISSION_COLOR(blue, 0x007AFF, 0x0A84FF)
QUILLMARK_PERMISSION_COLOR(purple, 0xAF52DE, 0xBF5AF2)
QUILLMARK_PERMISSION_COLOR(gray, 0x8E8E93, 0x8E8E93)

#undef QUILLMARK_PERMISSION_COLOR

}  // namespace quillmark::PermissionSystemColors
