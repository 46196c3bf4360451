#include "app/render/OutlinedTextDrawing.h"

#include "app/model/Annotation.h"
#include "platform/graphics/GraphicsContext.h"

namespace quillmark::CompositionRenderer {

struct IllustratedPathBox {
  Path path;
};

std::shared_ptr<const IllustratedPathBox> illustratedTextPath(const Annotation&) {
  return std::make_shared<IllustratedPathBox>();
}

Path illustratedTextOutline(const Annotation&) { return Path(); }

void drawOutlinedText(const Annotation&, GraphicsContext&) {}

void drawGlyphFallbacks(const IllustratedPathBox&, GraphicsContext&, const Rect&) {}

}  // namespace quillmark::CompositionRenderer
