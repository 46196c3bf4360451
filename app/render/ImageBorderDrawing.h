#pragma once

// The decorative frame around a framed image.

#include <optional>

namespace quillmark {

class GraphicsContext;
struct BackgroundBorderDesign;
struct Rect;
enum class ImageBorderStyle : int;

namespace CompositionRenderer {

// The frame of `style` in the ring of width `lineWidth` inside `rect`, whose
// corners have `radius`. Leaves the graphics state as it found it.
void drawImageBorder(ImageBorderStyle style, GraphicsContext& context,
                     const std::optional<BackgroundBorderDesign>& design, const Rect& rect,
                     double radius, double lineWidth);

}  // namespace CompositionRenderer
}  // namespace quillmark
