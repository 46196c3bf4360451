#pragma once

// The two wobbly strokes of a rectangle or circle whose border is drawn by
// hand. Seeded from the annotation's identifier, so a shape keeps its look
// across redraws, restarts and exports.

#include "platform/geometry/Rect.h"
#include "platform/graphics/Path.h"

#include <memory>

namespace quillmark {

struct Annotation;

namespace HandDrawnBorder {

// Both outlines are filled with the even-odd rule, in coordinates whose
// origin is the minimum corner of the annotation's bounds. Two empty paths
// draw nothing.
struct Artwork {
  Path primary;
  Path secondary;
};

// Whether the annotation's border is drawn by hand: a rectangle or circle
// with the hand-drawn border style and a colour that shows.
bool drawsStrokes(const Annotation& annotation);
// What the strokes cover, in the annotation's own coordinates; the null
// rectangle when it draws none. Wobbling about the outline, they reach past
// the plain border band on both sides.
Rect strokeBounds(const Annotation& annotation);
// Whether the point lies on one of the strokes or within `reach` of one.
bool strokesContain(const Annotation& annotation, Point point, double reach);

}  // namespace HandDrawnBorder

namespace CompositionRenderer {

// From a process-wide cache (64 entries), or generated and stored. Safe on
// any thread.
std::shared_ptr<const HandDrawnBorder::Artwork> handDrawnArtwork(const Annotation& annotation);
// The bounding box of the artwork's two paths, in the same coordinates; the
// null rectangle for an empty artwork. Kept for many more shapes (4096) than
// the artwork, under the same key.
Rect handDrawnExtent(const Annotation& annotation);

}  // namespace CompositionRenderer
}  // namespace quillmark
