#include "app/render/SpotlightMagnifier.h"

#include "app/model/Annotation.h"
#include "app/model/Background.h"
#include "app/model/CaptureSnapshot.h"
#include "app/render/BackdropDrawing.h"
#include "app/render/CompositionGeometry.h"
#include "app/render/RedactedImages.h"
#include "app/render/RedactionDrawing.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Path.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace quillmark::CompositionRenderer {
namespace {

void fillCheckerboard(GraphicsContext& context, const Rect& area, double cell) {
  const double firstRow = std::floor(area.minY() / cell);
  const double lastRow = std::ceil(area.maxY() / cell);
  const double firstColumn = std::floor(area.minX() / cell);
  const double lastColumn = std::ceil(area.maxX() / cell);
  if (!std::isfinite(firstRow) || !std::isfinite(lastRow) || !std::isfinite(firstColumn) ||
      !std::isfinite(lastColumn)) {
    return;
  }
  std::vector<Rect> even;
  std::vector<Rect> odd;
  for (double row = firstRow; row < lastRow; ++row) {
    for (double column = firstColumn; column < lastColumn; ++column) {
      const Rect square(column * cell, row * cell, cell, cell);
      (std::fmod(std::fabs(row + column), 2) == 0 ? even : odd).push_back(square);
    }
  }
  context.setFillColor(Color::gray(0.92));
  context.fill(even);
  context.setFillColor(Color::gray(0.82));
  context.fill(odd);
}

void paintBackdrop(const CaptureSnapshot& snapshot, GraphicsContext& context,
                   Background background) {
  const Rect canvas = snapshot.canvasBounds();
  context.saveGState();
  context.translateBy(canvas.minX(), canvas.minY());
  drawBackdrop(background, context, Rect(0, 0, canvas.width(), canvas.height()));
  context.restoreGState();
}

void paintUnderImage(const CaptureSnapshot& snapshot, std::span<const Annotation> redactions,
                     const MagnifierOptions& options, const QImage& redacted,
                     GraphicsContext& context, const Rect& lens, const Rect& imageRect) {
  const Background background = snapshot.effectiveBackground();
  if (background == Background::transparent) {
    const Rect area = lens.intersection(imageRect);
    if (area.isNull()) return;
    context.clear(area);
    if (!options.exporting && options.checkerboardCell > 0) {
      fillCheckerboard(context, area, options.checkerboardCell);
    }
    return;
  }
  if (background == Background::blur) {
    const std::optional<QImage> blurred =
        blurredBackdropImage(snapshot, redactions, true, &redacted);
    if (blurred) {
      const Rect canvas = snapshot.canvasBounds();
      context.saveGState();
      context.translateBy(canvas.minX(), canvas.maxY());
      context.scaleBy(1, -1);
      context.drawImage(Rect(0, 0, canvas.width(), canvas.height()), *blurred);
      context.restoreGState();
      return;
    }
  }
  paintBackdrop(snapshot, context, background);
}

void drawMagnifiedImage(const CaptureSnapshot& snapshot, const QImage& redacted,
                        GraphicsContext& context, double width, double height) {
  context.saveGState();
  context.translateBy(0, height);
  context.scaleBy(1, -1);
  context.setInterpolationQuality(InterpolationQuality::high);
  const double scale = snapshot.composition.cropScale();
  const Point offset = snapshot.composition.effectiveCropOffset();
  const double drawnWidth = scale * width;
  const double drawnHeight = scale * height;
  context.drawImage(Rect((width - drawnWidth) / 2 + offset.x * (drawnWidth - width) / 2,
                         (height - drawnHeight) / 2 - offset.y * (drawnHeight - height) / 2,
                         drawnWidth, drawnHeight),
                    redacted);
  context.restoreGState();
}

}  // namespace

void drawSpotlightMagnifier(std::span<const Annotation> spotlights,
                            std::span<const Annotation> redactions, const CaptureSnapshot& snapshot,
                            const MagnifierOptions& options, GraphicsContext& context) {
  if (spotlights.empty()) return;

  // Only ever a redacted copy: a lens must never show a pixel a redaction hides.
  std::optional<QImage> made;
  const QImage* redacted = options.redactedImage;
  if (!redacted) {
    if (options.interactive) {
      Expected<std::optional<QImage>, RenderError> preview =
          redactionPreview(snapshot, redactions, 2048);
      if (!preview || !*preview) return;
      made = std::move(**preview);
    } else {
      Expected<QImage, RenderError> full = redactedImage(snapshot, redactions);
      if (!full) return;
      made = std::move(*full);
    }
    redacted = &*made;
  }
  if (redacted->isNull()) return;

  const Size size = snapshot.imageSize();
  const Rect imageRect(0, 0, size.width, size.height);
  const double corner = imageCornerRadius(snapshot, imageRect);
  Path imageClip;
  if (!snapshot.effectiveBorderStyle() || snapshot.framedBorderWidth() != 0) {
    imageClip = Path::roundedRect(imageRect, corner, corner);
  } else {
    const double inset = snapshot.borderWidth();
    const Rect inner = imageRect.insetBy(inset, inset);
    const double radius = std::max(corner - inset, 0.0);
    if (!inner.isNull()) imageClip = Path::roundedRect(inner, radius, radius);
  }
  const Background background = snapshot.effectiveBackground();
  const bool layered = background != Background::transparent && background != Background::blur;

  for (const Annotation& spotlight : spotlights) {
    const double zoom = spotlight.resolvedSpotlightZoom();
    const Rect lens = spotlight.bounds();
    if (!options.interactive && !(zoom > 1)) continue;
    if (!(lens.width() > 0) || !lens.intersects(imageRect)) continue;
    context.saveGState();
    if (layered) context.beginTransparencyLayer(lens);
    context.clip(imageClip);
    context.clip(Path::ellipse(lens));
    paintUnderImage(snapshot, redactions, options, *redacted, context, lens, imageRect);
    context.translateBy(lens.midX(), lens.midY());
    context.scaleBy(zoom, zoom);
    context.translateBy(-lens.midX(), -lens.midY());
    drawMagnifiedImage(snapshot, *redacted, context, size.width, size.height);
    for (const Annotation& redaction : redactions) drawRedaction(redaction, context);
    if (layered) context.endTransparencyLayer();
    context.restoreGState();
  }
}

}  // namespace quillmark::CompositionRenderer
