#pragma once

// The stored appearance setting as the windows apply it: light, dark, or
// none to follow the desktop. Windows assign it as their own appearance, so
// their controls redraw in it and the rest of the application is untouched.

#include "app/settings/WindowAppearance.h"
#include "platform/appearance/Appearance.h"

#include <optional>

class QWidget;

namespace quillmark {

std::optional<Appearance> appearanceFor(std::optional<WindowAppearance> stored);

// Gives the window the appearance; none makes it follow the application's
// again. Its widgets hear of the change when it changes what they draw in.
void assignWindowAppearance(QWidget& window, std::optional<WindowAppearance> stored);

}  // namespace quillmark
