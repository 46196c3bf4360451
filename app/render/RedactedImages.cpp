#include "app/render/RedactedImages.h"

#include "app/model/CaptureSnapshot.h"

namespace quillmark::CompositionRenderer {

// Burning redactions in is added with the redaction drawing; until then the
// copies are the image itself and the blur backdrop falls back to its flat colour.
Expected<QImage, RenderError> redactedImage(const CaptureSnapshot& snapshot,
                                            std::span<const Annotation>) {
  return snapshot.image.image();
}

Expected<std::optional<QImage>, RenderError> redactionPreview(const CaptureSnapshot&,
                                                              std::span<const Annotation>, double) {
  return std::optional<QImage>();
}

std::optional<QImage> blurredBackdropImage(const CaptureSnapshot&,
                                           std::optional<std::span<const Annotation>>, bool,
                                           const QImage*) {
  return std::nullopt;
}

}  // namespace quillmark::CompositionRenderer
