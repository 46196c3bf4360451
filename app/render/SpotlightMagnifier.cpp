#include "app/render/SpotlightMagnifier.h"

namespace quillmark::CompositionRenderer {

// Added with the spotlight drawing; until then no lens is drawn.
void drawSpotlightMagnifier(std::span<const Annotation>, std::span<const Annotation>,
                            const CaptureSnapshot&, const MagnifierOptions&, GraphicsContext&) {}

}  // namespace quillmark::CompositionRenderer
