#pragma once

// The entry for whole images: a snapshot rendered into a bitmap of the
// composed result (backdrop, frame, shadow, image, border, annotations and
// watermark), and the one factory of offscreen bitmaps. Synchronous and
// stateless; safe on any thread, several at once.

#include "app/render/RenderError.h"
#include "platform/base/Expected.h"

#include <QImage>

#include <cstdint>

namespace quillmark {

class GraphicsContext;
struct CaptureSnapshot;

namespace RasterBudget {
struct RenderFootprint;
}

enum class RenderResolution : int {
  // The snapshot's density at most, and within the maximum dimension.
  limited = 0,
  // The snapshot's density, whatever the maximum dimension; refused beforehand
  // when the render budget does not allow it.
  full = 1,
};

namespace CompositionRenderer {

// sRGB, 8 bits a component, premultiplied alpha, starting transparent. Each
// side must lie in 1...32768 and the pixels must not exceed the pixel budget
// (48,000,000); otherwise, or when the memory cannot be had, allocation.
Expected<GraphicsContext, RenderError> makeBitmapContext(std::int64_t width, std::int64_t height);

// The rendered image has ceil(scale × canvas width) × ceil(scale × canvas
// height) pixels. Limited: scale = min(density, maxDimension ÷ canvas width,
// maxDimension ÷ canvas height). Failures: allocation (budget, sizes, memory)
// and whatever the redacted-image producers report.
Expected<QImage, RenderError> renderImage(const CaptureSnapshot& snapshot, double maxDimension,
                                          RenderResolution resolution);

// What a render of the snapshot occupies, for the render budget.
RasterBudget::RenderFootprint renderFootprint(const CaptureSnapshot& snapshot);
// The render budget's verdict on the snapshot with `extraLayers` layers
// beyond the standard ones.
bool canRender(const CaptureSnapshot& snapshot, int extraLayers = 0);

}  // namespace CompositionRenderer
}  // namespace quillmark
