#pragma once

// The soft shadow a floating image casts on its backdrop: three stacked
// shadows of growing offset and blur, visible only outside the image and
// inside the composition's outline.

namespace quillmark {

class GraphicsContext;
struct CaptureSnapshot;

namespace CompositionRenderer {

// Nothing unless the presentation is floating with a shadow amount, padding
// and image to cast it. Leaves the graphics state as it found it.
void drawFloatingShadow(const CaptureSnapshot& snapshot, GraphicsContext& context);

}  // namespace CompositionRenderer
}  // namespace quillmark
