#pragma once

#include "app/model/Ink.h"

namespace quillmark::HighlightStyleDefaults {

inline constexpr Ink color = inkFromBytes(255, 214, 10);

inline constexpr double intensity = 0.35;
// 0.05...1; not finite gives 0.35.
double clampedIntensity(double value);

// True for a fully transparent ink, or one whose red, green and blue match the
// yellow picker preset within 1e-5 (alpha ignored).
bool isDefaultColor(const Ink& ink);

}  // namespace quillmark::HighlightStyleDefaults
