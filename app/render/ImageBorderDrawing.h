#pragma once

// The decorative frame around a framed image.

#include <cstdint>
#include <optional>
#include <span>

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

// One linear gradient of 0xRRGGBB colours, each at `alpha`, over the clip:
// at `angle` degrees across `rect` (0 toward the top edge, 90 toward the
// right) with the colours at `locations`, or, when `diagonal`, evenly spaced
// from the rectangle's minimum corner to its maximum corner.
void drawBorderGradient(std::span<const std::uint32_t> colors, std::span<const double> locations,
                        double angle, bool diagonal, double alpha, const Rect& rect,
                        GraphicsContext& context);
// The colours, as a diagonal gradient at `alpha`, in the band of the ring
// between the insets start·width and end·width.
void drawBorderBand(std::span<const std::uint32_t> colors, double start, double end, double alpha,
                    const Rect& rect, double radius, double width, GraphicsContext& context);

}  // namespace CompositionRenderer
}  // namespace quillmark
