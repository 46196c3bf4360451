#pragma once

// The named light and dark colours of all editor chrome and of several other
// windows. Each is made once and returned as the same object on every read.

#include "platform/appearance/DynamicColor.h"

namespace quillmark::EditorPalette {

const DynamicColor& controlSurface();
const DynamicColor& headerBackground();
const DynamicColor& inspectorBackground();
const DynamicColor& inspectorBottom();
const DynamicColor& railBackground();
const DynamicColor& railBottom();
const DynamicColor& settingsFill();
const DynamicColor& controlBorder();
const DynamicColor& cardFill();
const DynamicColor& panelFill();
const DynamicColor& trackFill();
const DynamicColor& primaryText();
const DynamicColor& secondaryText();
// The desktop's disabled control text, unchanged.
const DynamicColor& disabledText();
const DynamicColor& accent();
// The accent for text and symbols drawn on the surfaces and on an accent
// tint: deeper in light and brighter in dark, so it reads at 4.5:1.
const DynamicColor& accentText();

}  // namespace quillmark::EditorPalette

namespace quillmark {

// The content colour of selected choice controls; made where it is used.
DynamicColor selectedTint();

}  // namespace quillmark
