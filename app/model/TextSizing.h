#pragma once

namespace quillmark::TextSizing {

// Text sizes are percentages of the image's shorter side, so a default looks
// alike on a small window grab and on a large display capture. Sizes are in
// image points; density is pixels per point.
inline constexpr double defaultPercent = 6;
inline constexpr double minimumPercent = 3;
inline constexpr double maximumPercent = 24;
// Text is never made smaller than this many image pixels by percentage.
inline constexpr double minimumPixelSize = 24;

// The shorter side, at least 1.
double shortSide(double width, double height);
// The percent at which text is 24 pixels high, at least 3.
double minimumPercentFor(double width, double height, double density);
// A percent that is not finite counts as the default; the percent is raised
// to the minimum for the image.
double fontSize(double percent, double width, double height, double density);
// Unclamped; callers clamp where they store it.
double percent(double fontSize, double width, double height);
// The width of a new text box.
double initialBoxWidth(double fontSize);

}  // namespace quillmark::TextSizing
