#include "app/render/AnnotationBounds.h"

#include "app/model/CaptureSnapshot.h"

namespace quillmark::CompositionRenderer {

// The geometric box grown by the annotation's outset until the per-tool
// bounds (shadows, glows, text boxes) are in.
Rect annotationBounds(const Annotation& annotation, const CaptureSnapshot& snapshot) {
  const Rect bounds = annotation.bounds();
  if (bounds.isNull()) return bounds;
  const double outset = snapshot.annotationOutset(annotation);
  if (!(outset > 0)) return bounds;
  return bounds.insetBy(-outset, -outset);
}

}  // namespace quillmark::CompositionRenderer
