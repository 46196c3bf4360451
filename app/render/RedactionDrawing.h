#pragma once

// The redaction box of the overlay: an opaque box in the redaction colour,
// stripes for the pattern treatment and the label scaled to the box. It lies
// exactly on the box burnt into the redacted image.

namespace quillmark {

class GraphicsContext;
struct Annotation;
struct Rect;

namespace CompositionRenderer {

// On a flipped context in image points; the graphics state is restored.
void drawRedaction(const Annotation& annotation, GraphicsContext& context);
// The label's size in points for `box`; 0 when nothing fits.
double redactionLabelPointSize(const Annotation& annotation, const Rect& box);

}  // namespace CompositionRenderer
}  // namespace quillmark
