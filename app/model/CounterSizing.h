#pragma once

namespace quillmark::CounterSizing {

// Counter sizes are percentages of the image's shorter side (see TextSizing).
// The default counter is 4 % of the shorter side, at least 48 image pixels.
inline constexpr double minimumPercent = 4;
inline constexpr double minimumPixelSize = 48;
// Points.
inline constexpr double maximumSize = 432;
// Used when a stored percent is not finite.
inline constexpr double fallbackPercent = 18;

double defaultPercent(double width, double height, double density);
// The percent at which a counter is maximumSize.
double maximumPercent(double width, double height);
// The upper end of the counter size slider.
double sliderUpperBound(double width, double height, double density);
// The counter's size in points: at least the default, at most maximumSize.
double size(double percent, double width, double height, double density);

}  // namespace quillmark::CounterSizing
