#include "app/render/CompositionRenderer.h"

#include "app/model/CaptureSnapshot.h"
#include "app/model/RasterBudget.h"
#include "app/render/BasePass.h"
#include "app/render/OverlayPass.h"
#include "app/render/RedactedImages.h"
#include "platform/graphics/GraphicsContext.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace quillmark::CompositionRenderer {
namespace {

// The redaction preview of a limited render is made at twice its size, and
// never below this many pixels on the longer side.
constexpr double minimumPreviewSide = 512;

// scale × length lands a few units in the last place off its exact value:
// N ÷ width × width can come out a hair above N. Only what exceeds a whole
// pixel by more than this share of a pixel is rounded up.
constexpr double roundingTolerance = 1e-7;

double pixelExtent(double exact, std::optional<double> limit) {
  double pixels = std::ceil(exact - roundingTolerance);
  if (limit) pixels = std::min(pixels, *limit);
  return pixels;
}

}  // namespace

Expected<GraphicsContext, RenderError> makeBitmapContext(std::int64_t width, std::int64_t height) {
  const BitmapLimits limits{int(RasterBudget::maximumSide), RasterBudget::maximumPixels};
  if (!GraphicsContext::checkSize(width, height, limits)) {
    return unexpected(RenderError::allocation);
  }
  Expected<GraphicsContext, BitmapError> context =
      GraphicsContext::create(int(width), int(height), limits);
  if (!context) return unexpected(RenderError::allocation);
  return std::move(*context);
}

RasterBudget::RenderFootprint renderFootprint(const CaptureSnapshot& snapshot) {
  const QImage& image = snapshot.image.image();
  RasterBudget::RenderFootprint footprint;
  footprint.canvasSize = snapshot.canvasSize();
  footprint.density = snapshot.density;
  footprint.imageBytesPerRow = image.bytesPerLine();
  footprint.imageHeight = image.height();
  footprint.drawsRedactions =
      std::any_of(snapshot.annotations.begin(), snapshot.annotations.end(),
                  [](const Annotation& annotation) { return annotation.tool == Tool::redact; });
  return footprint;
}

bool canRender(const CaptureSnapshot& snapshot, int extraLayers) {
  return RasterBudget::canRender(renderFootprint(snapshot), extraLayers);
}

std::optional<PixelSize> renderPixelSize(const Size& canvas, double density, double maxDimension,
                                         RenderResolution resolution) {
  double scale = density;
  std::optional<double> limit;
  if (resolution == RenderResolution::limited) {
    // A maximum that is not a positive number (NaN included) sizes nothing.
    if (!(maxDimension > 0)) return std::nullopt;
    scale = std::min({density, maxDimension / canvas.width, maxDimension / canvas.height});
    limit = std::max(std::floor(maxDimension), 1.0);
  }
  // Nothing that is not a finite, positive pixel count within the limits
  // reaches an integer conversion or an allocation.
  if (!std::isfinite(scale) || !(scale > 0)) return std::nullopt;
  const double width = pixelExtent(scale * canvas.width, limit);
  const double height = pixelExtent(scale * canvas.height, limit);
  const double side = double(RasterBudget::maximumSide);
  if (!(width >= 1) || !(height >= 1) || !(width <= side) || !(height <= side)) {
    return std::nullopt;
  }
  return PixelSize{std::int64_t(width), std::int64_t(height), scale};
}

Expected<QImage, RenderError> renderImage(const CaptureSnapshot& snapshot, double maxDimension,
                                          RenderResolution resolution) {
  const bool full = resolution == RenderResolution::full;
  if (full && !canRender(snapshot)) return unexpected(RenderError::allocation);
  const std::optional<PixelSize> size =
      renderPixelSize(snapshot.canvasSize(), snapshot.density, maxDimension, resolution);
  if (!size) return unexpected(RenderError::allocation);
  const double scale = size->scale;
  const std::int64_t pixelWidth = size->width;
  const std::int64_t pixelHeight = size->height;
  Expected<GraphicsContext, RenderError> made = makeBitmapContext(pixelWidth, pixelHeight);
  if (!made) return unexpected(made.error());
  GraphicsContext& context = *made;
  context.translateBy(0, double(pixelHeight));
  context.scaleBy(scale, -scale);

  std::vector<Annotation> redacts;
  for (const Annotation& annotation : snapshot.annotations) {
    if (annotation.tool == Tool::redact) redacts.push_back(annotation);
  }
  std::optional<QImage> redacted;
  if (!redacts.empty()) {
    if (!full) {
      Expected<std::optional<QImage>, RenderError> preview =
          redactionPreview(snapshot, redacts, std::max(2 * maxDimension, minimumPreviewSide));
      if (!preview) return unexpected(preview.error());
      redacted = *preview;
    }
    if (!redacted) {
      Expected<QImage, RenderError> image = redactedImage(snapshot, redacts);
      if (!image) return unexpected(image.error());
      redacted = std::move(*image);
    }
  }

  BasePassOptions base;
  base.redactionsHandled = redacted.has_value();
  base.redactedImage = redacted;
  drawBase(snapshot, context, base);

  OverlayPassOptions overlay;
  overlay.exporting = true;
  overlay.redactedImage = std::move(redacted);
  draw(snapshot, context, overlay);

  QImage image = context.makeImage();
  if (image.isNull()) return unexpected(RenderError::allocation);
  return image;
}

}  // namespace quillmark::CompositionRenderer
