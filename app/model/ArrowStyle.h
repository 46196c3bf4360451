#pragma once

#include "app/model/ArrowHeadStyle.h"
#include "app/model/ArrowPathStyle.h"
#include "app/model/Ink.h"

namespace quillmark::ArrowStyle {

// Also the default of the colour picker, of the settings' colour reader and
// of the arrow glow.
inline constexpr Ink defaultColor = inkFromBytes(255, 59, 48);
// The border colour used when a border is switched on.
inline constexpr Ink defaultBorderColor = Ink::white;

inline constexpr double defaultWidth = 30;
inline constexpr double minimumWidth = 3;
inline constexpr double maximumWidth = 72;
// minimumWidth...maximumWidth; not finite gives 30.
double clampedWidth(double width);

inline constexpr ArrowHeadStyle defaultHead = ArrowHeadStyle::open;

// The width given when a border is switched on.
inline constexpr double defaultBorderWidth = 5;
inline constexpr double maximumBorderWidth = 48;
// 0...maximumBorderWidth; not finite gives 5.
double clampedBorderWidth(double width);

// Used when a stored path style is not valid.
inline constexpr ArrowPathStyle defaultPathStyle = ArrowPathStyle::curved;
inline constexpr bool defaultFadeTail = true;

}  // namespace quillmark::ArrowStyle
