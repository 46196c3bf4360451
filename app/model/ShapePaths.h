#pragma once

// The outlines of the box tools and of counter badges, shared by drawing,
// shadows and hit tests. Paths are in image points and filled with the
// non-zero winding rule; geometry that is not finite gives an empty path.

class QPainterPath;

namespace quillmark {

struct AffineTransform;
struct Annotation;
struct Rect;

namespace CompositionRenderer {

// The outline drawn for a rectangle (with its rounding), circle or spotlight
// (an ellipse), or redaction (its padded rectangle, the radius grown by the
// padding), grown by the outset (shrunk when negative). An empty rectangle
// gives an empty path.
QPainterPath shapePath(const Annotation& annotation, double outset);

// A counter's badge outline, unrotated: a square of side counterSize (at least
// 1) centred on start, grown by the outset, as a circle, rounded square or pin.
QPainterPath counterPath(const Annotation& annotation, double outset);

// The counter's rotation about its start point.
AffineTransform counterTransform(const Annotation& annotation);

// counterPath turned by counterTransform.
QPainterPath rotatedShapePath(const Annotation& annotation, double outset);

// The bounds grown by half the freehand line width.
Rect outsetBounds(const Annotation& annotation);

}  // namespace CompositionRenderer
}  // namespace quillmark
