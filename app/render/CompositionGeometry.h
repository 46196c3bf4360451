#pragma once

// The outlines that every pass and the canvas share: the composed canvas's
// outline, the image's rounded rectangle and its corner radius. Canvas
// points, origin at the top left, y downwards.

#include "platform/geometry/Rect.h"

#include <optional>

namespace quillmark {

class Path;
struct CaptureSnapshot;

namespace CompositionRenderer {

// 0 for a framed image without a border; otherwise the effective inner
// radius, at most a half of each side (an eighth for a framed image whose
// inner radius was never set).
double imageCornerRadius(const CaptureSnapshot& snapshot, const Rect& rect);

// The outline of the composed picture: the canvas with the outer corner
// radius, or for the transparent backdrop the image grown by its frame.
Path outlinePath(const CaptureSnapshot& snapshot);

// The rounded rectangle of `rect` (the image frame when none is given) with
// its image corner radius.
Path imagePath(const CaptureSnapshot& snapshot, const std::optional<Rect>& rect = std::nullopt);

}  // namespace CompositionRenderer
}  // namespace quillmark
