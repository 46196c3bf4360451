#include "app/model/RasterBudget.h"

#include "app/model/CaptureSnapshot.h"

#include <QImage>

#include <algorithm>

#include <cmath>

namespace quillmark::RasterBudget {

namespace {

constexpr std::int64_t canvasBytesPerPixel = 4;
// The layers of every render; callers ask for extra ones on top.
constexpr std::int64_t baseLayers = 4;

// Whole pixels of one canvas side, or 0 when the side is not a usable size.
std::int64_t canvasPixels(double points, double density) {
  const double pixels = std::ceil(points * density);
  if (!std::isfinite(pixels) || pixels <= 0 || pixels > double(maximumSide)) return 0;
  return std::int64_t(pixels);
}

}  // namespace

bool acceptsSource(std::int64_t width, std::int64_t height, std::int64_t bytesPerPixel) {
  if (width < 1 || width > maximumSide || height < 1 || height > maximumSide) return false;
  if (bytesPerPixel < 1) return false;
  const std::int64_t pixels = width * height;  // at most 2^30
  return pixels <= maximumSourcePixels && pixels <= maximumSourceBytes / bytesPerPixel;
}

bool canRender(const RenderFootprint& footprint, int extraLayers) {
  const std::int64_t width = canvasPixels(footprint.canvasSize.width, footprint.density);
  const std::int64_t height = canvasPixels(footprint.canvasSize.height, footprint.density);
  if (width == 0 || height == 0) return false;
  const std::int64_t pixels = width * height;  // at most 2^30
  if (pixels > maximumPixels) return false;

  const std::int64_t rowBytes = footprint.imageBytesPerRow;
  const std::int64_t rows = footprint.imageHeight;
  if (rowBytes < 0 || rows < 0) return false;
  // Either bound keeps the product below the limit and so within 64 bits.
  if (rows > 0 && rowBytes > maximumRenderBytes / rows) return false;
  std::int64_t imageBytes = rowBytes * rows;
  if (footprint.drawsRedactions) imageBytes *= 2;  // at most twice the limit
  if (imageBytes > maximumRenderBytes) return false;

  const std::int64_t layers = baseLayers + std::int64_t{extraLayers > 0 ? extraLayers : 0};
  const std::int64_t bytesPerLayer = pixels * canvasBytesPerPixel;  // at most 2^32
  const std::int64_t remaining = maximumRenderBytes - imageBytes;
  return layers <= remaining / bytesPerLayer;
}

RenderFootprint footprint(const CaptureSnapshot& snapshot) {
  const QImage& image = snapshot.image.image();
  const bool redacts =
      std::any_of(snapshot.annotations.begin(), snapshot.annotations.end(),
                  [](const Annotation& annotation) { return annotation.tool == Tool::redact; });
  return {snapshot.canvasSize(), snapshot.density, std::int64_t{image.bytesPerLine()},
          std::int64_t{image.height()}, redacts};
}

bool canRender(const CaptureSnapshot& snapshot, int extraLayers) {
  return canRender(footprint(snapshot), extraLayers);
}

}  // namespace quillmark::RasterBudget
