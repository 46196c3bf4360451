#pragma once

#include "app/model/ShapeBorderStyle.h"
#include "app/model/Tool.h"

namespace quillmark::ShapeBorderSizing {

inline constexpr double maximumWidth = 96;

// The thinnest border at which dashes or dots of a shape stay visible, 1...96.
// zoom is the canvas magnification and strokeScale the editor's stroke scale
// (both 1 outside the canvas), density the image's pixels per point and
// backingScale the screen's (2 without a window).
double minimumWidth(Tool tool, ShapeBorderStyle style, double zoom, double strokeScale,
                    double density, double backingScale);

}  // namespace quillmark::ShapeBorderSizing
