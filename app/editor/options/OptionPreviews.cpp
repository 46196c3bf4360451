/*
 * Renders a caller's drawing through the composition renderer into a bitmap sized in device
 * pixels, then scales that image into the painter's target rectangle.
 */
#include "app/editor/options/OptionPreviews.h"

#include "app/render/CompositionRenderer.h"
#include "platform/graphics/GraphicsContext.h"

#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace quillmark {

bool drawRenderedPreview(QPainter& painter, const QRectF& target, QSizeF design,
                         const std::function<void(GraphicsContext&)>& draw) {
  if (target.isEmpty() || design.isEmpty()) return false;
  const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1;
  // Pixels for the target as the painter maps it (a scaled painter gets a
  // sharper bitmap).
  const double mapped = std::max(std::abs(painter.worldTransform().m11()), 1e-6);
  const double pixelScale = std::max(ratio * mapped, 1.0);
  // Rounding up keeps a partly covered pixel: 10.2 points at scale 2 are 20.4 pixels, so the
  // bitmap gets 21.
  const auto width = std::int64_t(std::ceil(target.width() * pixelScale));
  const auto height = std::int64_t(std::ceil(target.height() * pixelScale));
  auto made = CompositionRenderer::makeBitmapContext(width, height);
  if (!made) return false;
  GraphicsContext& context = *made;
  // Flips y: design point (0, 0) lands at bitmap (0, height), and the design's far corner at
  // (width, 0).
  context.translateBy(0, double(height));
  context.scaleBy(double(width) / design.width(), -double(height) / design.height());
  draw(context);
  QImage image = context.makeImage();
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(target, image);
  painter.restore();
  return true;
}

}  // namespace quillmark
