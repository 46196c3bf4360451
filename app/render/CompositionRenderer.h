#pragma once

// The entry for whole images: a snapshot rendered into a bitmap of the
// composed result (backdrop, frame, shadow, image, border, annotations and
// watermark), and the one factory of offscreen bitmaps. Synchronous and
// stateless; safe on any thread, several at once.

#include "app/render/RenderError.h"
#include "platform/base/Expected.h"

#include <QImage>

#include <cstdint>
#include <optional>

namespace quillmark {

class GraphicsContext;
struct CaptureSnapshot;
struct Size;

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

struct PixelSize {
  std::int64_t width = 0;
  std::int64_t height = 0;
  // Pixels per canvas point.
  double scale = 0;

  bool operator==(const PixelSize&) const = default;
};

// The pixels of a render of a canvas of `canvas` points: ceil(scale × side)
// each way, where a product within a ten-millionth of a pixel above a whole
// number counts as that number. Limited renders never exceed
// floor(maxDimension) on either side. None when no bitmap could be made.
std::optional<PixelSize> renderPixelSize(const Size& canvas, double density, double maxDimension,
                                         RenderResolution resolution);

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
