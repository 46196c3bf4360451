#pragma once

// The two wobbly strokes of a rectangle or circle whose border is drawn by
// hand. Seeded from the annotation's identifier, so a shape keeps its look
// across redraws, restarts and exports.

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

}  // namespace HandDrawnBorder

namespace CompositionRenderer {

// From a process-wide cache (64 entries), or generated and stored. Safe on
// any thread.
std::shared_ptr<const HandDrawnBorder::Artwork> handDrawnArtwork(const Annotation& annotation);

}  // namespace CompositionRenderer
}  // namespace quillmark
