#pragma once

#include "app/model/Ink.h"

namespace quillmark::ShapeStyle {

// Rectangle and circle defaults.
inline constexpr Ink defaultColor = inkFromBytes(255, 45, 146);
inline constexpr Ink defaultFillColor = Ink::white;
inline constexpr double defaultWidth = 24;
// The least upper end that the shape size slider may have.
inline constexpr double sizeSliderMaximum = 1080;

}  // namespace quillmark::ShapeStyle
