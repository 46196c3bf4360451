#pragma once

// The watermark over the image: the classic pattern, or one drawn to a
// `WatermarkStyle`.

#include <span>

class QString;

namespace quillmark {

class GraphicsContext;
struct Annotation;
struct CaptureSnapshot;
struct WatermarkStyle;

namespace CompositionRenderer {

// Over the image rectangle (0, 0, width, height), in points.
void drawClassicWatermark(const QString& text, GraphicsContext& context, double width,
                          double height, double intensity);
void drawWatermark(const QString& text, const WatermarkStyle& style, bool isLight,
                   GraphicsContext& context, double width, double height, double density,
                   double intensity);
// Whether the image under the watermark is light (the adaptive colour mode).
bool watermarkIsLight(const CaptureSnapshot& snapshot, std::span<const Annotation> redactions,
                      const WatermarkStyle& style);

}  // namespace CompositionRenderer
}  // namespace quillmark
