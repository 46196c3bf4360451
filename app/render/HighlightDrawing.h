#pragma once

// Highlight annotations: their outline (one closed subpath per usable
// rectangle) and their painting, in image points.

#include "platform/geometry/AffineTransform.h"

namespace quillmark {

class GraphicsContext;
class Path;
struct Annotation;

namespace CompositionRenderer {

// The model's highlight outline as a drawing path, mapped by `transform`.
Path highlightOutline(const Annotation& annotation, const AffineTransform& transform = {});
// Multiplied onto what lies below: flat bars for the clean style, textured
// marker strokes for the handmade style.
void drawHighlight(const Annotation& annotation, GraphicsContext& context);

}  // namespace CompositionRenderer
}  // namespace quillmark
