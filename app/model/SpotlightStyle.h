#pragma once

#include "app/model/Ink.h"

namespace quillmark::SpotlightStyle {

// Dimming of the surroundings: minimumIntensity...1, not finite gives 0.7.
inline constexpr double minimumIntensity = 0.15;
double clampedIntensity(double intensity);

inline constexpr double defaultFillIntensity = 0.5;
inline constexpr double defaultGlowIntensity = 0.5;
// For both fill and glow intensity: 0...1, not finite gives 0.5.
double clampedFillIntensity(double intensity);

// Magnification inside the spotlight: 1...3, not finite gives 1.
double clampedZoom(double zoom);

inline constexpr Ink defaultFillColor{1, 1, 0.25, 1};
inline constexpr Ink defaultColor{1, 0.78, 0.13, 1};
// Outline width.
inline constexpr double defaultWidth = 2;
inline constexpr double defaultSize = 320;

}  // namespace quillmark::SpotlightStyle
