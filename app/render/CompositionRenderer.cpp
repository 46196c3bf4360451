#include "app/render/CompositionRenderer.h"

#include "app/model/CaptureSnapshot.h"
#include "app/model/RasterBudget.h"
#include "app/render/BasePass.h"
#include "app/render/OverlayPass.h"
#include "app/render/RedactedImages.h"
#include "platform/graphics/GraphicsContext.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace quillmark::CompositionRenderer {
namespace {

// The redaction preview of a limited render is made at twice its size, and
// never below this many pixels on the longer side.
constexpr double minimumPreviewSide = 512;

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

Expected<QImage, RenderError> renderImage(const CaptureSnapshot& snapshot, double maxDimension,
                                          RenderResolution resolution) {
  const bool full = resolution == RenderResolution::full;
  const Size canvas = snapshot.canvasSize();
  double scale = snapshot.density;
  if (full) {
    if (!canRender(snapshot)) return unexpected(RenderError::allocation);
  } else {
    // A maximum that is not a positive number (NaN included) sizes nothing.
    if (!(maxDimension > 0)) return unexpected(RenderError::allocation);
    scale = std::min({snapshot.density, maxDimension / canvas.width, maxDimension / canvas.height});
  }
  // Nothing that is not a finite, positive pixel count within the limits
  // reaches an integer conversion or an allocation.
  const double width = std::ceil(scale * canvas.width);
  const double height = std::ceil(scale * canvas.height);
  const double side = double(RasterBudget::maximumSide);
  if (!std::isfinite(scale) || !(scale > 0) || !(width >= 1) || !(height >= 1) ||
      !(width <= side) || !(height <= side)) {
    return unexpected(RenderError::allocation);
  }
  const auto pixelWidth = std::int64_t(width);
  const auto pixelHeight = std::int64_t(height);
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
