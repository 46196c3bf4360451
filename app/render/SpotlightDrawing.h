#pragma once

// The dimming of the image outside lit spotlights.

#include <span>

namespace quillmark {

class GraphicsContext;
struct Annotation;
struct CaptureSnapshot;

namespace CompositionRenderer {

// `context` has its origin at the image's top-left corner (image points).
void drawSpotlightDimming(std::span<const Annotation> spotlights, const CaptureSnapshot& snapshot,
                          GraphicsContext& context);

}  // namespace CompositionRenderer
}  // namespace quillmark
