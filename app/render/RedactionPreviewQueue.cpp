#include "app/render/RedactionPreviewQueue.h"

namespace quillmark::CompositionRenderer {

// The background queue is added with the redaction previews; until then no
// preview is ever ready and nothing is scheduled.
std::optional<QImage> requestRedactionPreview(const CaptureSnapshot&, std::span<const Annotation>,
                                              std::function<void()>) {
  return std::nullopt;
}

void cancelRedactionPreviews(const Uuid&) {}

}  // namespace quillmark::CompositionRenderer
