#include "app/render/RedactedImages.h"

#include "app/model/CaptureSnapshot.h"
#include "app/model/RedactStyle.h"
#include "app/render/AnnotationToolDrawing.h"
#include "app/render/CompositionRenderer.h"
#include "app/render/RasterImageCache.h"
#include "app/render/RenderKeys.h"
#include "platform/graphics/Filters.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/ImageScaling.h"

#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <vector>

namespace quillmark::CompositionRenderer {
namespace {

constexpr double previewFloor = 2048;
constexpr double backdropSide = 512;
constexpr double backdropBlurSigma = 22;

struct PixelGeometry {
  Rect rect;
  double cornerRadius = 0;
};

PixelGeometry pixelGeometry(const CaptureSnapshot& snapshot, const Annotation& annotation) {
  const Composition& composition = snapshot.composition;
  const Size size = snapshot.imageSize();
  const double s = composition.cropScale();
  const Point offset = composition.effectiveCropOffset();
  const double oX = (offset.x - 1) * (s - 1) * size.width / 2;
  const double oY = (offset.y - 1) * (s - 1) * size.height / 2;
  const double k = snapshot.density / s;
  PixelGeometry geometry;
  const Rect rect = annotation.redactionRect();
  if (rect.isEmpty()) return geometry;
  const Rect box = rect.insetBy(-RedactStyle::edgeOutset, -RedactStyle::edgeOutset);
  geometry.rect =
      Rect(k * (box.minX() - oX), k * (box.minY() - oY), k * box.width(), k * box.height())
          .integral();
  if (annotation.cornerRadius() > 0) {
    const double radius =
        k * (annotation.cornerRadius() + annotation.resolvedRedactionPadding() + 1);
    if (std::isfinite(radius) && radius > 0) geometry.cornerRadius = radius;
  }
  return geometry;
}

QPainterPath pathOf(const PixelGeometry& geometry) {
  QPainterPath path;
  const Rect& r = geometry.rect;
  if (r.isEmpty() || !std::isfinite(r.minX()) || !std::isfinite(r.minY()) ||
      !std::isfinite(r.width()) || !std::isfinite(r.height())) {
    return path;
  }
  const QRectF rect(r.minX(), r.minY(), r.width(), r.height());
  if (geometry.cornerRadius > 0) {
    path.addRoundedRect(rect, geometry.cornerRadius, geometry.cornerRadius);
  } else {
    path.addRect(rect);
  }
  return path;
}

std::vector<Annotation> normalizedRedactions(const CaptureSnapshot& snapshot,
                                             std::span<const Annotation> redactions) {
  std::vector<Annotation> normalized;
  normalized.reserve(redactions.size());
  for (const Annotation& annotation : redactions) {
    normalized.push_back(snapshot.normalizedAnnotation(annotation));
  }
  return normalized;
}

std::vector<Annotation> snapshotRedactions(const CaptureSnapshot& snapshot) {
  std::vector<Annotation> redactions;
  for (const Annotation& annotation : snapshot.annotations) {
    if (annotation.tool == Tool::redact) redactions.push_back(annotation);
  }
  return redactions;
}

std::string inkKey(const Ink& ink) {
  return "(" + RenderKeys::number(ink.r) + ", " + RenderKeys::number(ink.g) + ", " +
         RenderKeys::number(ink.b) + ", " + RenderKeys::number(ink.a) + ")";
}

// Fills each redaction's pixel shape, scaled by `scale`, opaquely over the
// context's current content; the context is flipped, y down. Antialiasing is
// off so that no edge pixel keeps part of what lay beneath.
void burnIn(GraphicsContext& context, const CaptureSnapshot& snapshot,
            std::span<const Annotation> normalized, double scale, double outset) {
  context.setBlendMode(BlendMode::copy);
  context.setShouldAntialias(false);
  for (const Annotation& annotation : normalized) {
    PixelGeometry geometry = pixelGeometry(snapshot, annotation);
    if (geometry.rect.isEmpty()) continue;
    const Rect& r = geometry.rect;
    geometry.rect = Rect(r.minX() * scale, r.minY() * scale, r.width() * scale, r.height() * scale)
                        .insetBy(-outset, -outset)
                        .integral();
    geometry.cornerRadius *= scale;
    const QPainterPath path = pathOf(geometry);
    if (path.isEmpty()) continue;
    context.setFillColor(drawingColor(annotation.resolvedRedactionColor()));
    context.fillPath(path);
  }
}

Expected<QImage, RenderError> burnedCopy(const CaptureSnapshot& snapshot, const QImage& source,
                                         std::span<const Annotation> normalized, double scale,
                                         double outset) {
  Expected<GraphicsContext, RenderError> made = makeBitmapContext(source.width(), source.height());
  if (!made) return unexpected(made.error());
  GraphicsContext& context = *made;
  context.drawImage(Rect(0, 0, source.width(), source.height()), source);
  context.translateBy(0, source.height());
  context.scaleBy(1, -1);
  burnIn(context, snapshot, normalized, scale, outset);
  QImage image = context.makeImage();
  if (image.isNull()) return unexpected(RenderError::allocation);
  return image;
}

RasterImageCache& backdropCache() {
  static RasterImageCache cache(64 * 1024 * 1024, 2);
  return cache;
}

}  // namespace

std::string redactionKey(const CaptureSnapshot& snapshot, std::span<const Annotation> redactions) {
  const Composition& composition = snapshot.composition;
  std::string list = "[";
  bool first = true;
  for (const Annotation& annotation : redactions) {
    if (!first) list += ", ";
    first = false;
    list += RenderKeys::rect(annotation.redactionRect()) + ":" +
            RenderKeys::number(std::clamp(annotation.resolvedRectangleRounding(), 0.0, 1.0)) + ":" +
            inkKey(annotation.resolvedRedactionColor()) + ":" +
            std::to_string(int(annotation.redactionTreatment));
  }
  list += "]";
  return snapshot.id.string() + "-" + std::to_string(snapshot.image.serial()) + "-" +
         RenderKeys::number(snapshot.density) + "-" +
         RenderKeys::number(composition.effectiveCrop()) + "-" +
         RenderKeys::point(composition.effectiveCropOffset()) + "-" + list;
}

QPainterPath redactionPath(const CaptureSnapshot& snapshot, const Annotation& annotation) {
  return pathOf(pixelGeometry(snapshot, annotation));
}

Expected<QImage, RenderError> redactedImage(const CaptureSnapshot& snapshot,
                                            std::span<const Annotation> redactions) {
  const QImage& image = snapshot.image.image();
  if (redactions.empty()) return image;
  const std::vector<Annotation> normalized = normalizedRedactions(snapshot, redactions);
  RasterImageCache& cache = RasterImageCache::redactionPreviews();
  const std::string key = redactionKey(snapshot, normalized);
  if (std::optional<QImage> hit = cache.image(key, snapshot.image.serial())) return *hit;
  Expected<QImage, RenderError> made = burnedCopy(snapshot, image, normalized, 1, 0);
  if (!made) return made;
  cache.insert(*made, key, snapshot.image.serial());
  return made;
}

Expected<std::optional<QImage>, RenderError> redactionPreview(
    const CaptureSnapshot& snapshot, std::span<const Annotation> redactions, double longestSide) {
  const QImage& image = snapshot.image.image();
  const double longer = std::max(image.width(), image.height());
  const bool limited = std::isfinite(longestSide) && longestSide > 0;
  if (redactions.empty() || !limited || longer <= std::max(longestSide, previewFloor)) {
    Expected<QImage, RenderError> full = redactedImage(snapshot, redactions);
    if (!full) return unexpected(full.error());
    return std::optional<QImage>(std::move(*full));
  }
  const std::vector<Annotation> normalized = normalizedRedactions(snapshot, redactions);
  RasterImageCache& cache = RasterImageCache::redactionPreviews();
  const std::string key =
      redactionKey(snapshot, normalized) + "-preview-" + RenderKeys::number(longestSide);
  if (std::optional<QImage> hit = cache.image(key, snapshot.image.serial())) {
    return std::optional<QImage>(std::move(*hit));
  }
  const double scale = std::min(longestSide / longer, 1.0);
  const int width = std::max(1, int(std::lround(image.width() * scale)));
  const int height = std::max(1, int(std::lround(image.height() * scale)));
  const QImage scaled = reducedImage(image, QSize(width, height));
  if (scaled.isNull()) return unexpected(RenderError::allocation);
  // Each preview pixel averages a neighbourhood of the image: the boxes grow
  // by one preview pixel so that none of them keeps a trace of what they hide.
  Expected<QImage, RenderError> made =
      burnedCopy(snapshot, scaled, normalized, double(width) / image.width(), 1);
  if (!made) return unexpected(made.error());
  cache.insert(*made, key, snapshot.image.serial());
  return std::optional<QImage>(std::move(*made));
}

std::optional<QImage> blurredBackdropImage(const CaptureSnapshot& snapshot,
                                           std::optional<std::span<const Annotation>> redactions,
                                           bool useSnapshotImage, const QImage* source) {
  std::vector<Annotation> collected;
  std::span<const Annotation> list;
  if (redactions) {
    list = *redactions;
  } else {
    collected = snapshotRedactions(snapshot);
    list = collected;
  }
  const std::string key =
      redactionKey(snapshot, list) + "-" + std::to_string(source ? source->width() : 0);
  RasterImageCache& cache = backdropCache();
  if (std::optional<QImage> hit = cache.image(key, snapshot.image.serial())) return hit;

  QImage input;
  if (source) {
    input = *source;
  } else if (useSnapshotImage && list.empty()) {
    input = snapshot.image.image();
  } else {
    // Even when the caller says it handles redactions itself, the blur is
    // made from the redacted copy: a blur of hidden pixels still shows them.
    Expected<QImage, RenderError> redacted = redactedImage(snapshot, list);
    if (!redacted) return std::nullopt;
    input = std::move(*redacted);
  }
  if (input.isNull()) return std::nullopt;
  const double longer = std::max(input.width(), input.height());
  const double scale = std::min(backdropSide / longer, 1.0);
  const int width = std::max(1, int(std::lround(input.width() * scale)));
  const int height = std::max(1, int(std::lround(input.height() * scale)));
  const QImage scaled = reducedImage(input, QSize(width, height));
  if (scaled.isNull()) return std::nullopt;
  QImage blurred = gaussianBlur(scaled, backdropBlurSigma, BlurEdges::extend);
  if (blurred.isNull()) return std::nullopt;
  cache.insert(blurred, key, snapshot.image.serial());
  return blurred;
}

}  // namespace quillmark::CompositionRenderer
