#include "app/render/SpotlightDrawing.h"

namespace quillmark::CompositionRenderer {

// Added with the spotlight drawing; until then nothing is dimmed.
void drawSpotlightDimming(std::span<const Annotation>, const CaptureSnapshot&, GraphicsContext&) {}

}  // namespace quillmark::CompositionRenderer
