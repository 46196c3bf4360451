#pragma once

namespace quillmark::ShapeSizing {

// The shape size slider works on an exponential scale: 50 slider units per
// doubling of the size.
double scale(double sliderValue);
double sliderValue(double size, double baseSize);

}  // namespace quillmark::ShapeSizing
