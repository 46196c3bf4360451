#include "app/render/CachedLayer.h"

#include "app/model/RasterBudget.h"
#include "app/render/RasterImageCache.h"
#include "app/render/RenderKeys.h"
#include "app/render/RenderThreadState.h"
#include "platform/graphics/GraphicsContext.h"

#include <QImage>

#include <cmath>

namespace quillmark::CompositionRenderer {
namespace {

// A layer bitmap never takes more than half the shared cache.
constexpr std::int64_t maximumLayerBytes = RasterBudget::rasterCacheBytes / 2;

double fraction(double value) {
  return value - std::floor(value);
}

}  // namespace

bool drawCachedLayer(std::string_view name, BlendMode blendMode,
                     const std::optional<std::string>& baseKey, GraphicsContext& context,
                     const std::function<void(GraphicsContext&)>& content, const Rect& rect) {
  if (!RenderThreadState::usesPreviewArtwork()) return false;
  const std::optional<std::string> base =
      baseKey ? baseKey : RenderThreadState::previewAnnotation();
  if (!base) return false;
  if (rect.isEmpty()) return false;
  if (!rect.intersects(context.clipBoundingBox())) return true;

  const AffineTransform transform = context.currentTransform();
  const Rect device = rect.applying(transform).integral().insetBy(-2, -2);
  const double width = device.width();
  const double height = device.height();
  if (!std::isfinite(width) || !std::isfinite(height) || !(width > 0) || !(height > 0) ||
      !std::isfinite(device.minX()) || !std::isfinite(device.minY()) ||
      width * height * 4 > double(maximumLayerBytes)) {
    return false;
  }

  const Point origin = Point{rect.minX(), rect.minY()}.applying(transform);
  // No platform drawing context stands between the renderer and its bitmap,
  // so the layer is never drawn flipped by one.
  const std::string key =
      *base + "-" + std::string(name) + "-" + RenderKeys::number(transform.a) + "," +
      RenderKeys::number(transform.b) + "," + RenderKeys::number(transform.c) + "," +
      RenderKeys::number(transform.d) + "-" + RenderKeys::number(fraction(origin.x)) + "," +
      RenderKeys::number(fraction(origin.y)) + "-" + RenderKeys::number(width) + "," +
      RenderKeys::number(height) + "-" + RenderKeys::flag(false) + "-sRGB";

  RasterImageCache& cache = RasterImageCache::shared();
  std::optional<QImage> image = cache.image(key);
  if (!image) {
    const int pixelWidth = int(width);
    const int pixelHeight = int(height);
    const std::int64_t bytesPerRow = (std::int64_t(pixelWidth) * 4 + 63) / 64 * 64;
    if (!cache.reserve(bytesPerRow * pixelHeight)) return false;
    Expected<GraphicsContext, BitmapError> layer = GraphicsContext::create(pixelWidth, pixelHeight);
    if (!layer) return false;
    layer->concatenate({transform.a, transform.b, transform.c, transform.d,
                        transform.tx - device.minX(), transform.ty - device.minY()});
    {
      // Layers nested in this one draw directly into it.
      RenderThreadState::PreviewArtworkScope direct(false);
      content(*layer);
    }
    QImage drawn = layer->makeImage();
    if (drawn.isNull()) return false;
    cache.insert(drawn, key);
    image = std::move(drawn);
  }

  context.saveGState();
  context.concatenate(transform.inverted());
  context.setBlendMode(blendMode);
  context.setInterpolationQuality(InterpolationQuality::none);
  context.drawImage(device, *image);
  context.restoreGState();
  return true;
}

}  // namespace quillmark::CompositionRenderer
