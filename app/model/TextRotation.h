#pragma once

#include <span>

namespace quillmark::TextRotation {

// Degrees: the quick choices of the tool options, in order.
std::span<const double> quickAngles();
// Degrees, ascending from -180 to 180.
std::span<const double> snapAngles();

// The snap angle nearest to the angle clamped to -180...180; a tie goes to the
// lower angle, and an angle that is not finite gives 0.
double snapped(double degrees);

}  // namespace quillmark::TextRotation
