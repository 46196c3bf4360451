#pragma once

// The two-tone colours of the screen-recording permission guide and the
// permission-denied sheet. Each is made once, on first use, and shared.

#include "platform/appearance/DynamicColor.h"

namespace quillmark::PermissionPalette {

const DynamicColor& surface();
const DynamicColor& backdrop();
const DynamicColor& primaryText();
const DynamicColor& secondaryText();
const DynamicColor& panelTop();
const DynamicColor& panelBottom();
const DynamicColor& border();
const DynamicColor& tintTop();
const DynamicColor& tintBottom();
const DynamicColor& badgeTop();
const DynamicColor& badgeBottom();
const DynamicColor& badgeInk();
const DynamicColor& footer();
const DynamicColor& accent();
const DynamicColor& link();

}  // namespace quillmark::PermissionPalette

// The desktop's named colours that the permission artwork uses beside the
// palette: a fixed light and dark table, as the system gives them.
namespace quillmark::PermissionSystemColors {

const DynamicColor& red();
const DynamicColor& orange();
const DynamicColor& green();
const DynamicColor& blue();
const DynamicColor& purple();
const DynamicColor& gray();

}  // namespace quillmark::PermissionSystemColors
