#pragma once

// The settings window's colours that the shortcut recorder draws with; the
// rest of that window's table joins them with the settings window.

#include "platform/appearance/DynamicColor.h"

namespace quillmark::SettingsPalette {

const DynamicColor& controlStart();
const DynamicColor& controlEnd();
const DynamicColor& accent();
const DynamicColor& controlBorder();
const DynamicColor& primaryText();

}  // namespace quillmark::SettingsPalette
