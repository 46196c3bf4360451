#pragma once

// The settings window's colours, one light/dark pair for every role; the help
// window, the shortcut recorder and the export form draw with them too.

#include "platform/appearance/DynamicColor.h"

namespace quillmark::SettingsPalette {

const DynamicColor& primaryText();
const DynamicColor& secondaryText();
const DynamicColor& accent();
// The accent for text on the window and on the selection: it reads at 4.5:1.
const DynamicColor& accentText();
const DynamicColor& backgroundStart();
const DynamicColor& backgroundEnd();
const DynamicColor& sidebarStart();
const DynamicColor& sidebarEnd();
const DynamicColor& cardStart();
const DynamicColor& controlStart();
const DynamicColor& separator();
const DynamicColor& tileFill();
const DynamicColor& selectionStart();
const DynamicColor& selectionEnd();
const DynamicColor& controlEnd();
const DynamicColor& elevatedEnd();
const DynamicColor& controlBorder();
const DynamicColor& sectionIconFill();
const DynamicColor& sectionIconTint();

}  // namespace quillmark::SettingsPalette
