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
// What a rectangle or circle paints with its border, artwork, glow and
// shadow, under a light of the given elevation.
Rect shapeLayerBounds(const Annotation& annotation, double lightingElevation);
// How far a freehand stroke's glow reaches beyond the stroke.
double freehandGlowOutset(const Annotation& annotation);

}  // namespace CompositionRenderer
}  // namespace quillmark
