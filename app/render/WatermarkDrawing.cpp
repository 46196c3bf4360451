#include "app/render/WatermarkDrawing.h"

namespace quillmark::CompositionRenderer {

// The watermark's text drawing is added separately; until then it draws
// nothing and the image counts as light.
void drawClassicWatermark(const QString&, GraphicsContext&, double, double, double) {}

void drawWatermark(const QString&, const WatermarkStyle&, bool, GraphicsContext&, double, double,
                   double, double) {}

bool watermarkIsLight(const CaptureSnapshot&, std::span<const Annotation>, const WatermarkStyle&) {
  return true;
}

}  // namespace quillmark::CompositionRenderer
