#pragma once

// Copies of a snapshot's image with its redactions burnt in, and the
// blurred backdrop made from the image. No rendered image shows the pixels
// under a redaction: wherever the image is drawn with redactions, it is drawn
// from these.

#include "app/render/RenderError.h"
#include "platform/base/Expected.h"

#include <QImage>

#include <optional>
#include <span>
#include <string>

class QPainterPath;

namespace quillmark {

struct Annotation;
struct CaptureSnapshot;

namespace CompositionRenderer {

// The cache key of the redacted copies: equal for the same image object,
// crop and redactions, different otherwise.
std::string redactionKey(const CaptureSnapshot& snapshot, std::span<const Annotation> redactions);
// Where a normalized redaction lies in the pixels of the uncropped image
// (y down), with its corners rounded when it has rounded corners.
QPainterPath redactionPath(const CaptureSnapshot& snapshot, const Annotation& annotation);

// At the image's own resolution.
Expected<QImage, RenderError> redactedImage(const CaptureSnapshot& snapshot,
                                            std::span<const Annotation> redactions);
// At most `longestSide` pixels on the longer side; none when no preview can be made.
Expected<std::optional<QImage>, RenderError> redactionPreview(
    const CaptureSnapshot& snapshot, std::span<const Annotation> redactions, double longestSide);
// The blur backdrop over the composed canvas. `useSnapshotImage` lets it blur
// the plain image (the caller has dealt with redactions); otherwise it blurs
// `source` or, without one, the full-resolution redacted image.
std::optional<QImage> blurredBackdropImage(const CaptureSnapshot& snapshot,
                                           std::optional<std::span<const Annotation>> redactions,
                                           bool useSnapshotImage, const QImage* source);

}  // namespace CompositionRenderer
}  // namespace quillmark
