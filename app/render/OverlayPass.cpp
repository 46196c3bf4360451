#include "app/render/OverlayPass.h"

#include "app/model/CaptureSnapshot.h"
#include "app/render/AnnotationBounds.h"
#include "app/render/AnnotationDrawing.h"
#include "app/render/BasePass.h"
#include "app/render/CompositionGeometry.h"
#include "app/render/HighlightDrawing.h"
#include "app/render/RasterImageCache.h"
#include "app/render/RedactedImages.h"
#include "app/render/RedactionPreviewQueue.h"
#include "app/render/RenderThreadState.h"
#include "app/render/SpotlightDrawing.h"
#include "app/render/SpotlightMagnifier.h"
#include "app/render/WatermarkDrawing.h"
#include "platform/geometry/AffineTransform.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Path.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace quillmark::CompositionRenderer {
namespace {

// A larger image never has its redaction preview made while the canvas waits.
constexpr int largestSynchronousPreviewSide = 2048;

}  // namespace

std::vector<Annotation> overlayAnnotations(const CaptureSnapshot& snapshot,
                                           const OverlayPassOptions& options) {
  std::vector<Annotation> list;
  for (const Annotation& annotation : snapshot.normalizedAnnotations()) {
    if (options.hiddenAnnotationID && annotation.id == *options.hiddenAnnotationID) continue;
    if (options.replacementAnnotation && annotation.id == options.replacementAnnotation->id) {
      list.push_back(snapshot.normalizedAnnotation(*options.replacementAnnotation));
    } else {
      list.push_back(annotation);
    }
  }
  if (options.liveAnnotation)
    list.push_back(snapshot.normalizedAnnotation(*options.liveAnnotation));
  return list;
}

namespace {

// The context's pixels per point where it scales alike along both axes,
// otherwise 0 (which paintedBounds takes as unknown).
double uniformScale(const GraphicsContext& context) {
  const AffineTransform t = context.currentTransform();
  const double across = std::hypot(t.a, t.b);
  const double down = std::hypot(t.c, t.d);
  return std::abs(across - down) <= 1e-9 * std::max(across, down) ? across : 0;
}

std::vector<Annotation> withTool(const std::vector<Annotation>& list, Tool tool) {
  std::vector<Annotation> selected;
  std::copy_if(list.begin(), list.end(), std::back_inserter(selected),
               [tool](const Annotation& annotation) { return annotation.tool == tool; });
  return selected;
}

void drawHighlightUnderlay(const CaptureSnapshot& snapshot, GraphicsContext& context,
                           const OverlayPassOptions& options,
                           const std::vector<Annotation>& highlights,
                           const std::vector<Annotation>& redacts, std::optional<QImage> preview) {
  if (!preview) {
    Expected<std::optional<QImage>, RenderError> made =
        redactionPreview(snapshot, redacts, largestSynchronousPreviewSide);
    if (!made || !*made) return;
    preview = **made;
  }
  const Point origin = snapshot.imageOrigin();
  const AffineTransform toCanvas = AffineTransform::translation(origin.x, origin.y);
  Path region;
  for (const Annotation& highlight : highlights) {
    region.addPath(highlightOutline(highlight), toCanvas);
  }
  context.saveGState();
  context.clip(region);
  if (!options.exporting) drawCheckerboard(snapshot, context, options.checkerboardCell);
  BasePassOptions base;
  base.redactionsHandled = true;
  base.redactedImage = std::move(preview);
  drawBase(snapshot, context, base);
  context.restoreGState();
}

void drawWatermarkLayer(const CaptureSnapshot& snapshot, GraphicsContext& context,
                        const std::vector<Annotation>& redacts) {
  const Composition& composition = snapshot.composition;
  const Size size = snapshot.imageSize();
  const Rect imageRect(0, 0, size.width, size.height);
  const double corner = imageCornerRadius(snapshot, imageRect);
  context.saveGState();
  if (snapshot.effectiveBorderStyle() && snapshot.framedBorderWidth() == 0) {
    const double lineWidth = snapshot.borderWidth();
    const Rect inset = imageRect.insetBy(lineWidth, lineWidth);
    const double radius = std::max(corner - lineWidth, 0.0);
    context.clip(inset.isNull() ? Path() : Path::roundedRect(inset, radius, radius));
  } else {
    context.clip(Path::roundedRect(imageRect, corner, corner));
  }
  const double intensity = composition.effectiveWatermarkIntensity();
  if (!composition.watermarkStyle) {
    drawClassicWatermark(composition.customWatermark, context, size.width, size.height, intensity);
  } else {
    const WatermarkStyle& style = *composition.watermarkStyle;
    const bool isLight = style.colorMode == WatermarkColorMode::adaptive
                             ? watermarkIsLight(snapshot, redacts, style)
                             : true;
    drawWatermark(composition.customWatermark, style, isLight, context, size.width, size.height,
                  snapshot.density, intensity);
  }
  context.restoreGState();
}

// The index in `list` of the first annotation `inHandAndOver` draws; the
// list's size when it draws none.
std::size_t layerSplit(const std::vector<Annotation>& list, const OverlayPassOptions& options) {
  if (options.layers == OverlayLayers::all || !options.inHandID) return list.size();
  for (std::size_t index = list.size(); index-- > 0;) {
    if (list[index].id == *options.inHandID) {
      return splitsLayers(list[index]) ? index : list.size();
    }
  }
  return list.size();
}

}  // namespace

bool splitsLayers(const Annotation& annotation) {
  return annotation.tool != Tool::highlight && annotation.tool != Tool::spotlight &&
         annotation.tool != Tool::redact;
}

void draw(const CaptureSnapshot& snapshot, GraphicsContext& context,
          const OverlayPassOptions& options) {
  const std::vector<Annotation> list = overlayAnnotations(snapshot, options);
  const std::size_t split = layerSplit(list, options);
  const bool inHandOnly = options.layers == OverlayLayers::inHandAndOver;
  if (inHandOnly && split == list.size()) return;

  context.saveGState();
  const bool cachedArtwork = options.interactive && options.allowsCachedArtwork;
  const RenderThreadState::PreviewArtworkScope artwork(cachedArtwork);
  if (cachedArtwork) RasterImageCache::shared().beginFrame();

  context.clip(outlinePath(snapshot));
  const Point origin = snapshot.imageOrigin();
  const Rect visible = context.clipBoundingBox().offsetBy(-origin.x, -origin.y);
  const double scale = uniformScale(context);
  // The annotations of one phase within [from, to) whose paint meets the
  // clip. Annotations whose paint lies apart may be drawn at the same time,
  // each on its thread as this one draws.
  const auto drawVisible = [&](bool highlightsOnly, std::size_t from, std::size_t to,
                               const auto& drawOne) {
    std::vector<const Annotation*> drawn;
    std::vector<Rect> areas;
    for (std::size_t index = from; index < to; ++index) {
      const Annotation& annotation = list[index];
      if ((annotation.tool == Tool::highlight) != highlightsOnly) continue;
      const Rect area = paintedBounds(annotation, snapshot, scale);
      if (!area.intersects(visible)) continue;
      drawn.push_back(&annotation);
      areas.push_back(area);
    }
    context.drawApart(areas, [&](int index, GraphicsContext& target) {
      const RenderThreadState::PreviewArtworkScope sameArtwork(cachedArtwork);
      drawOne(*drawn[std::size_t(index)], target);
    });
  };
  const ShadowLighting lighting = snapshot.composition.effectiveShadowLighting();
  const auto drawOther = [&](const Annotation& annotation, GraphicsContext& target) {
    drawAnnotation(annotation, AnnotationPieces::all, target, snapshot.annotationOutset(annotation),
                   lighting);
  };
  if (inHandOnly) {
    context.translateBy(origin.x, origin.y);
    drawVisible(false, split, list.size(), drawOther);
    context.restoreGState();
    return;
  }

  const std::vector<Annotation> highlights = withTool(list, Tool::highlight);
  const std::vector<Annotation> redacts = withTool(list, Tool::redact);
  const std::vector<Annotation> spotlights = withTool(list, Tool::spotlight);

  std::optional<QImage> preview = options.redactedImage;
  bool pending = false;
  const QImage& image = snapshot.image.image();
  const bool largeImage = std::max(image.width(), image.height()) > largestSynchronousPreviewSide;
  if (options.interactive && !redacts.empty() && (!highlights.empty() || !spotlights.empty()) &&
      largeImage && options.onPreviewReady) {
    preview = requestRedactionPreview(snapshot, redacts, options.onPreviewReady);
    pending = !preview;
  } else if (options.onPreviewReady) {
    cancelRedactionPreviews(snapshot.id);
  }

  if (options.interactive && !pending && !highlights.empty()) {
    drawHighlightUnderlay(snapshot, context, options, highlights, redacts, preview);
  }

  context.translateBy(origin.x, origin.y);

  if (!pending) {
    MagnifierOptions magnifier;
    magnifier.checkerboardCell = options.checkerboardCell;
    magnifier.exporting = options.exporting;
    magnifier.interactive = options.interactive;
    magnifier.redactedImage = preview ? &*preview : nullptr;
    drawSpotlightMagnifier(spotlights, redacts, snapshot, magnifier, context);
  }
  if (snapshot.composition.spotlightDimBackground) {
    drawSpotlightDimming(spotlights, snapshot, context);
  }
  if (!snapshot.composition.customWatermark.isEmpty()) {
    drawWatermarkLayer(snapshot, context, redacts);
  }

  // The highlights under everything else, then the rest.
  drawVisible(true, 0, list.size(), [](const Annotation& highlight, GraphicsContext& target) {
    drawHighlight(highlight, target);
  });
  drawVisible(false, 0, split, drawOther);
  context.restoreGState();
}

}  // namespace quillmark::CompositionRenderer
