#pragma once

// Everything above the image: the highlight underlay, the spotlight lenses
// and dimming, the watermark, the highlights and then every other
// annotation, clipped to the composed canvas. The same pass draws exports
// and the live canvas, so what the user sees is what is exported.

#include "app/model/Annotation.h"
#include "platform/coding/Uuid.h"

#include <QImage>

#include <functional>
#include <optional>
#include <vector>

namespace quillmark {

class GraphicsContext;
struct CaptureSnapshot;

namespace CompositionRenderer {

// The part of the pass drawn: a canvas that keeps what lies under the
// annotation in hand draws that once and the annotation at each change.
enum class OverlayLayers : int {
  all = 0,
  // All the pass draws under the annotation in hand, without it and without
  // the annotations over it.
  under = 1,
  // The annotation in hand and those over it alone, drawn on what `under` drew.
  inHandAndOver = 2,
};

struct OverlayPassOptions {
  // The annotation being created; drawn last, above everything.
  std::optional<Annotation> liveAnnotation;
  // An edited copy drawn in place of the annotation with its id.
  std::optional<Annotation> replacementAnnotation;
  // An annotation left out, for example while its text is edited.
  std::optional<Uuid> hiddenAnnotationID;
  // Points; 0 draws no checkerboard.
  double checkerboardCell = 0;
  bool exporting = false;
  // Drawing the live canvas.
  bool interactive = false;
  bool allowsCachedArtwork = true;
  // The snapshot's image with its redactions burnt in, when it has any.
  std::optional<QImage> redactedImage;
  // Called on the main thread when a redaction preview made in the
  // background is ready, so the canvas redraws.
  std::function<void()> onPreviewReady;
  // With `layers` other than all: the annotation in hand. `under` and then
  // `inHandAndOver` on one context draw what `all` draws. One that
  // `splitsLayers` refuses, or an id not drawn, leaves everything to `under`.
  OverlayLayers layers = OverlayLayers::all;
  std::optional<Uuid> inHandID;
};

// True when nothing the pass draws before the annotation depends on it: a
// highlight's underlay, a spotlight's lens and dimming and the redaction
// preview others show do, so those are never drawn apart from what is under
// them.
bool splitsLayers(const Annotation& annotation);

// The annotations the pass draws, in document order: the snapshot's
// normalised annotations without the hidden one, the replacement in its
// place (normalised), the live annotation (normalised) at the end.
std::vector<Annotation> overlayAnnotations(const CaptureSnapshot& snapshot,
                                           const OverlayPassOptions& options);

// Canvas points on a flipped context; leaves the graphics state and the
// thread's preview entries as it found them.
void draw(const CaptureSnapshot& snapshot, GraphicsContext& context,
          const OverlayPassOptions& options);

}  // namespace CompositionRenderer
}  // namespace quillmark
