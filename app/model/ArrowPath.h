#pragma once

// The one geometry of an arrow: two fill-ready outlines, the body (shaft and
// tail) and the head (one or two arrowheads), in image points, filled with
// the non-zero winding rule. Drawing, shadows, hit tests, visual bounds and the
// tool previews all use it.

#include <QPainterPath>

namespace quillmark {

struct Annotation;

namespace CompositionRenderer {

struct ArrowPaths {
  QPainterPath body;
  QPainterPath head;  // empty for the head style none
};

// Both paths are empty for a chord of 1 point or less, or for end points that
// are not finite.
ArrowPaths arrowPath(const Annotation& annotation);

// cartoon and marker arrows with a filled head (single or double) and a path
// that is not dashed: their body outline already holds the heads.
bool arrowHasTaperedBody(const Annotation& annotation);

}  // namespace CompositionRenderer
}  // namespace quillmark
