#pragma once

// Palette colours that are dynamic colours. They stay with the widget and are
// resolved against its effective appearance each time it paints, so a widget
// built before its window had an appearance, switched afterwards, or moved
// into a window of the other appearance draws in the right one.
//
// Every paint event of the application is also delivered under a
// DrawingAppearanceScope of the painted widget, so a dynamic colour resolved
// in paint code answers for the widget's own window, and every window (and
// every widget of an appearance of its own) is given the standard roles of
// its appearance — window, text, field, button, placeholder, highlight and
// their disabled forms — unless its code set them itself. A widget also
// receives an AppearanceChangeEvent when it first shows, and whenever it
// shows, moves or paints under another appearance than it last heard of.

#include "platform/appearance/Appearance.h"
#include "platform/appearance/DynamicColor.h"

#include <QPalette>

class QWidget;

namespace quillmark {

void setDynamicPaletteColor(QWidget& widget, QPalette::ColorRole role, const DynamicColor& color);
void setDynamicPaletteColor(QWidget& widget, QPalette::ColorGroup group, QPalette::ColorRole role,
                            const DynamicColor& color);
// Resolves the widget's dynamic colours and, for a window, its standard roles
// now; painting does it anyway.
void resolveDynamicPalette(QWidget& widget);

// The standard roles of an appearance, from the system colours.
QPalette appearancePalette(Appearance appearance);

// Installs the paint-time resolution on the application (once; the
// appearance manager does it as soon as there is a widget application).
void installPaintTimeAppearance();

}  // namespace quillmark
