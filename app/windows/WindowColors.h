#pragma once

// The desktop's tint colours that the settings and help windows use beside
// their own palette, each a fixed light/dark pair.

#include "platform/appearance/DynamicColor.h"

namespace quillmark::WindowColors {

const DynamicColor& systemBlue();
const DynamicColor& systemGreen();
const DynamicColor& systemOrange();
const DynamicColor& systemPink();
const DynamicColor& systemPurple();
const DynamicColor& systemRed();
const DynamicColor& systemYellow();
const DynamicColor& link();

}  // namespace quillmark::WindowColors
