#pragma once

// The colours the welcome window and its drop overlay share, light and dark,
// and the few desktop accent colours its badges and the setup cards use.

#include "platform/appearance/DynamicColor.h"

namespace quillmark::WelcomePalette {

const DynamicColor& backgroundTop();
const DynamicColor& backgroundBottom();
const DynamicColor& buttonTop();
const DynamicColor& buttonBottom();
const DynamicColor& hairline();
const DynamicColor& keycapFill();
const DynamicColor& accent();
const DynamicColor& secondaryText();

// The desktop's named accent colours.
const DynamicColor& systemGreen();
const DynamicColor& systemPurple();
const DynamicColor& systemRed();
const DynamicColor& systemYellow();

}  // namespace quillmark::WelcomePalette
