#pragma once

// The magnifier lenses of zoomed spotlights.

#include <span>

class QImage;

namespace quillmark {

class GraphicsContext;
struct Annotation;
struct CaptureSnapshot;

namespace CompositionRenderer {

struct MagnifierOptions {
  double checkerboardCell = 0;
  bool exporting = false;
  bool interactive = false;
  // The redacted image (or its preview) the lenses magnify; null for none.
  const QImage* redactedImage = nullptr;
};

// In image points; leaves the graphics state balanced.
void drawSpotlightMagnifier(std::span<const Annotation> spotlights,
                            std::span<const Annotation> redactions, const CaptureSnapshot& snapshot,
                            const MagnifierOptions& options, GraphicsContext& context);

}  // namespace CompositionRenderer
}  // namespace quillmark
