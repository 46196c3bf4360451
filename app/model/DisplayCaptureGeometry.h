#pragma once

#include "platform/geometry/Rect.h"

// Conversions between screen rectangles and capture pixels.
namespace quillmark::DisplayCaptureGeometry {

// r relative to the display rectangle with the y axis flipped.
Rect flippedRect(const Rect& r, const Rect& display);

// r relative to the display's origin, in pixels of the backing scale.
Rect pixelRect(const Rect& r, const Rect& display, double scale);

}  // namespace quillmark::DisplayCaptureGeometry
