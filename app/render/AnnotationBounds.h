#pragma once

// The rectangles that hold everything an annotation paints, in image points.

namespace quillmark {

struct Annotation;
struct CaptureSnapshot;
struct Rect;

namespace CompositionRenderer {

// Everything the annotation paints: its visual bounds with the glows, shadow
// reach, text overflow and spotlight dimming margin around them.
Rect annotationBounds(const Annotation& annotation, const CaptureSnapshot& snapshot);
// The pixels the annotation can change when drawn on a context of `scale`
// pixels per point: what it draws, and its shadows and glows as far as they
// really reach, where the bounds above allow them a wide margin. A scale
// that is not a positive number gives the bounds above.
Rect paintedBounds(const Annotation& annotation, const CaptureSnapshot& snapshot, double scale);
// What a rectangle or circle paints with its border, artwork, glow and
// shadow, under a light of the given elevation.
Rect shapeLayerBounds(const Annotation& annotation, double lightingElevation);
// How far a freehand stroke's glow reaches beyond the stroke.
double freehandGlowOutset(const Annotation& annotation);

}  // namespace CompositionRenderer
}  // namespace quillmark
