#pragma once

// Redaction previews of large images, made in the background for the
// interactive canvas: only the latest request of each document runs.

#include <QImage>

#include <functional>
#include <optional>
#include <span>

namespace quillmark {

class Uuid;
struct Annotation;
struct CaptureSnapshot;

namespace CompositionRenderer {

// The preview when it is ready; otherwise none, after scheduling its work.
// `ready` is called on the main thread when the newest request of the
// document has its preview.
std::optional<QImage> requestRedactionPreview(const CaptureSnapshot& snapshot,
                                              std::span<const Annotation> redactions,
                                              std::function<void()> ready);
// Drops what waits and what would be delivered for the document.
void cancelRedactionPreviews(const Uuid& document);

}  // namespace CompositionRenderer
}  // namespace quillmark
