#pragma once

#include "app/model/Ink.h"

#include <span>

namespace quillmark::CounterStyle {

inline constexpr Ink defaultBackground = Ink::white;
inline constexpr Ink defaultForeground = inkFromBytes(255, 45, 146);
inline constexpr Ink defaultBorderColor = inkFromBytes(255, 45, 146);
inline constexpr double defaultBorderWidth = 18;
// Offered beside white as the named background "Gray".
inline constexpr Ink lightGray{0.8, 0.84, 0.88, 1};

// The swatches of the counter's background and number colours, in order.
std::span<const Ink> backgroundChoices();
std::span<const Ink> foregroundChoices();

}  // namespace quillmark::CounterStyle
