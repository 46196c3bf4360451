#pragma once

// The rectangle that holds everything an annotation paints, in image points.

namespace quillmark {

struct Annotation;
struct CaptureSnapshot;
struct Rect;

namespace CompositionRenderer {

Rect annotationBounds(const Annotation& annotation, const CaptureSnapshot& snapshot);

}  // namespace CompositionRenderer
}  // namespace quillmark
