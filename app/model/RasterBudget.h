#pragma once

#include "platform/geometry/Size.h"

#include <cstdint>

// The size and memory limits of the system's rasters, in one place. A source
// or a render outside the budget is refused by its caller with that caller's
// own error, never attempted. Everything here is free of state and safe on any
// thread. All arithmetic is in 64 bits with the operands bounded first, so no
// product overflows.
namespace quillmark {
struct CaptureSnapshot;
}

namespace quillmark::RasterBudget {

// Decoded bytes of one source raster or of one PDF's data.
inline constexpr std::int64_t maximumSourceBytes = 134'217'728;
// Encoded image data and imported files.
inline constexpr std::int64_t maximumEncodedBytes = 134'217'728;
// The export pipeline's cache of rendered artifacts.
inline constexpr std::int64_t exportCacheBytes = 67'108'864;
// The shared raster image cache and the renderer's layer caches.
inline constexpr std::int64_t rasterCacheBytes = 33'554'432;
// Memory of one render.
inline constexpr std::int64_t maximumRenderBytes = 805'306'368;
// Pixels of one source image.
inline constexpr std::int64_t maximumSourcePixels = 32'000'000;
// Pixels of one bitmap: a composed canvas and every bitmap the renderer makes.
inline constexpr std::int64_t maximumPixels = 48'000'000;
// Pixels on each side of any raster, source or bitmap.
inline constexpr std::int64_t maximumSide = 32'768;

// A source image of width × height pixels at bytesPerPixel: each side
// 1...maximumSide, at least one byte a pixel, at most maximumSourcePixels
// pixels and at most maximumSourceBytes bytes (the per-pixel division rounded
// down, so 8 bytes a pixel allow 16,777,216 pixels).
bool acceptsSource(std::int64_t width, std::int64_t height, std::int64_t bytesPerPixel);

// What one render of a snapshot occupies: the composed canvas, the density
// that turns its points into pixels, and the image it draws.
struct RenderFootprint {
  // The composed canvas in points.
  Size canvasSize;
  double density = 1;
  std::int64_t imageBytesPerRow = 0;
  std::int64_t imageHeight = 0;
  // Redactions are drawn from a second copy of the image, counted once
  // however many there are.
  bool drawsRedactions = false;

  bool operator==(const RenderFootprint&) const = default;
};

// The canvas, its sides rounded up to whole pixels, is finite, at most
// maximumSide a side and maximumPixels in all, and the image bytes (twice with
// redactions) plus the canvas's 4 + extraLayers layers of 4 bytes a pixel fit
// in maximumRenderBytes. A negative number of extra layers counts as 0.
bool canRender(const RenderFootprint& footprint, int extraLayers);

// The footprint of composing the snapshot: its canvas, its density, its image
// and whether any annotation is a redaction.
RenderFootprint footprint(const CaptureSnapshot& snapshot);
// canRender of the snapshot's footprint. The renderer and the export pipeline
// pass no extra layers, the editor's own render of the composed picture one.
bool canRender(const CaptureSnapshot& snapshot, int extraLayers);

}  // namespace quillmark::RasterBudget
