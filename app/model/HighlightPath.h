#pragma once

// The outline of a highlight, in image points.

class QPainterPath;

namespace quillmark {

struct Annotation;

namespace CompositionRenderer {

// One closed subpath per usable highlight rectangle (finite, not null, not
// empty; the others are skipped but keep their index for the seeds): rounded
// bars for the clean style, wavy capsules or slanted chisel strokes for the
// handmade style, whose wobble is seeded by the rectangle's index and the
// first byte of the annotation's identifier.
QPainterPath highlightPath(const Annotation& annotation);

}  // namespace CompositionRenderer
}  // namespace quillmark
