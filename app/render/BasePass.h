#pragma once

// Everything of a composition under the annotations: the backdrop, the
// floating image's shadow, the cropped image and its border; beside it the
// editor's matte and the transparency checkerboard. Each works in canvas
// points on a context flipped by the caller (origin top left, y downwards)
// and leaves the graphics state and the thread's preview entries as it found them.

#include <QImage>

#include <optional>

namespace quillmark {

class GraphicsContext;
struct CaptureSnapshot;

namespace CompositionRenderer {

struct BasePassOptions {
  // Without a redacted image: true lets the blur backdrop use the plain
  // image; false makes it use the full-resolution redacted image.
  bool redactionsHandled = false;
  // Drawn instead of the snapshot's image (and blurred for the blur backdrop).
  std::optional<QImage> redactedImage;
  // Drawing the live canvas.
  bool interactive = false;
  // Shown while a crop is dragged; also switches the cached backdrop layers on.
  std::optional<QImage> cropPreviewSource;
};

void drawBase(const CaptureSnapshot& snapshot, GraphicsContext& context,
              const BasePassOptions& options);

// Two soft shadows around the whole canvas, behind a composition with a
// backdrop; nothing for the transparent one.
void drawMatte(const CaptureSnapshot& snapshot, GraphicsContext& context);
// The matte's shadows themselves (the content of its cached layer).
void drawMatteElevation(const CaptureSnapshot& snapshot, GraphicsContext& context);

// Grey squares of `cell` points inside the rounded image area; only for the
// transparent backdrop and a cell above 0.
void drawCheckerboard(const CaptureSnapshot& snapshot, GraphicsContext& context, double cell);

}  // namespace CompositionRenderer
}  // namespace quillmark
