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

// The export form's texts, background gradient and quality box.
const DynamicColor& secondaryText();
const DynamicColor& backgroundStart();
const DynamicColor& backgroundEnd();
const DynamicColor& tileFill();

}  // namespace quillmark::SettingsPalette
