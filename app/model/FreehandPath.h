#pragma once

// The outlines of a freehand stroke, in image points.

class QPainterPath;

namespace quillmark {

struct Annotation;

namespace CompositionRenderer {

// The centre line of the stroke as drawn for its mode, to be stroked: the
// fitted ellipse (a closed loop from its start angle in its direction) when it
// is valid and fully blended in freehand mode; otherwise the rendered points
// moved by start, curved through the midpoints of three or more points
// (straight segments when the smoothing is present and exactly 0). No point
// gives an empty path, one point a lone move.
QPainterPath freehandPath(const Annotation& annotation);

// The closed outline of the calligraphy ink, a broad nib held at 45 degrees:
// full width along the nib's diagonal, 22 % across it, the ends tapered unless
// an ellipse was fitted. Fewer than two points: the centre line stroked round.
QPainterPath calligraphyOutline(const Annotation& annotation);

}  // namespace CompositionRenderer
}  // namespace quillmark
