#pragma once

// Which annotation lies under a point, how far an annotation's drawing
// extends, and how annotations move without leaving the canvas. Every outline
// tested is the one the renderer draws, so what the user sees is what the
// pointer hits. Stateless; positions and lengths are image points.

#include "platform/geometry/Point.h"
#include "platform/geometry/Rect.h"

#include <cstddef>
#include <optional>
#include <span>

namespace quillmark {

struct Annotation;

// The null rectangle, an empty one, or one with an edge that is not finite.
bool isDegenerateRect(const Rect& rect);

namespace AnnotationInteraction {

// The index of the last annotation in the list (drawn on top) that the point
// hits. standardOutset is the snapshot's, tolerance the hit distance in image
// points and density the image's pixels per point.
std::optional<std::size_t> topmostAnnotation(std::span<const Annotation> annotations, Point point,
                                             double standardOutset, double tolerance,
                                             double density);

bool hitTest(const Annotation& annotation, Point point, double standardOutset, double tolerance,
             double density);

// The rectangle the annotation's drawing covers, grown by the outset where the
// tool takes one; the null rectangle when nothing is drawn.
Rect visualBounds(const Annotation& annotation, double outset, double density);

// A copy translated by the offset, clamped so that the visual bounds (with the
// outset) stay within the rectangle; when the bounds are larger than it, they
// stay as central as the offset allows. Only start and end change. A zero
// offset, or an annotation without bounds, leaves it as it is; a component
// that is not finite counts as 0, and a rectangle that is null or not finite
// clamps nothing.
Annotation moved(const Annotation& annotation, Point offset, double outset, const Rect& within,
                 double density);

}  // namespace AnnotationInteraction
}  // namespace quillmark
