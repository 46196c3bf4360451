#include "app/render/BasePass.h"

#include "app/model/CaptureSnapshot.h"
#include "app/render/BackdropDrawing.h"
#include "app/render/CachedLayer.h"
#include "app/render/CompositionGeometry.h"
#include "app/render/FloatingShadow.h"
#include "app/render/ImageBorderDrawing.h"
#include "app/render/RedactedImages.h"
#include "app/render/RenderKeys.h"
#include "app/render/RenderThreadState.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Path.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace quillmark::CompositionRenderer {
namespace {

std::vector<Annotation> redactAnnotations(const CaptureSnapshot& snapshot) {
  std::vector<Annotation> redacts;
  for (const Annotation& annotation : snapshot.annotations) {
    if (annotation.tool == Tool::redact) redacts.push_back(annotation);
  }
  return redacts;
}

// The backdrop stays out from under an opaque framed image, 1 point inside
// its edge so that the antialiased rims still meet backdrop.
void clipOutOpaqueImage(const CaptureSnapshot& snapshot, GraphicsContext& context,
                        const QImage& image) {
  const Rect frame = snapshot.imageFrame();
  if (snapshot.composition.presentationMode != ScreenshotPresentationMode::framed) return;
  if (image.hasAlphaChannel() || !(frame.width() > 2) || !(frame.height() > 2)) return;
  const Size canvas = snapshot.canvasSize();
  const Rect inset = frame.insetBy(1, 1);
  const double radius = imageCornerRadius(snapshot, inset);
  Path hole = Path::rect(Rect(0, 0, canvas.width, canvas.height));
  hole.addRoundedRect(inset, radius, radius);
  context.clip(hole, FillRule::evenOdd);
}

void drawBackdropLayer(const CaptureSnapshot& snapshot, GraphicsContext& context,
                       const BasePassOptions& options) {
  const Size canvas = snapshot.canvasSize();
  const Rect canvasRect(0, 0, canvas.width, canvas.height);
  const Background background = snapshot.effectiveBackground();
  context.saveGState();
  const QImage& considered =
      options.redactedImage ? *options.redactedImage : snapshot.image.image();
  clipOutOpaqueImage(snapshot, context, considered);

  bool drawn = false;
  if (background == Background::blur) {
    std::optional<QImage> source = options.redactedImage;
    if (!source && options.interactive) {
      const std::vector<Annotation> redacts = redactAnnotations(snapshot);
      Expected<std::optional<QImage>, RenderError> preview =
          redactionPreview(snapshot, redacts, 2048);
      if (preview) source = *preview;
    }
    const std::optional<QImage> blurred = blurredBackdropImage(
        snapshot, std::nullopt, options.redactionsHandled, source ? &*source : nullptr);
    if (blurred) {
      context.saveGState();
      context.clip(outlinePath(snapshot));
      context.translateBy(0, canvas.height);
      context.scaleBy(1, -1);
      context.drawImage(canvasRect, *blurred);
      context.restoreGState();
      drawn = true;
    }
  }
  if (!drawn && options.cropPreviewSource) {
    const std::string key = "background-" + std::to_string(int(background)) + "-" +
                            RenderKeys::rect(canvasRect) + "-" +
                            RenderKeys::number(snapshot.composition.effectiveCornerRadius());
    drawn = drawCachedLayer(
        "crop-background", BlendMode::normal, key, context,
        [&](GraphicsContext& layer) { fillOutlineWithBackdrop(layer, snapshot, canvasRect); },
        canvasRect);
  }
  if (!drawn) {
    context.saveGState();
    context.clip(outlinePath(snapshot));
    drawBackdrop(background, context, canvasRect);
    context.restoreGState();
  }
  context.restoreGState();
}

void drawShadowLayer(const CaptureSnapshot& snapshot, GraphicsContext& context,
                     const BasePassOptions& options) {
  if (snapshot.composition.presentationMode != ScreenshotPresentationMode::floating) return;
  if (options.cropPreviewSource) {
    const Size canvas = snapshot.canvasSize();
    const Rect canvasRect(0, 0, canvas.width, canvas.height);
    const Composition& composition = snapshot.composition;
    const std::string key = "crop-shadow-" + RenderKeys::rect(snapshot.imageFrame()) + "-" +
                            RenderKeys::rect(canvasRect) + "-" +
                            RenderKeys::number(composition.effectiveCornerRadius()) + "-" +
                            RenderKeys::number(composition.effectiveInnerCornerRadius()) + "-" +
                            RenderKeys::number(composition.effectiveFloatingShadow());
    const bool cached = drawCachedLayer(
        "crop-shadow", BlendMode::multiply, key, context,
        [&](GraphicsContext& layer) { drawFloatingShadow(snapshot, layer); }, canvasRect);
    if (cached) return;
  }
  drawFloatingShadow(snapshot, context);
}

void drawImageLayer(const CaptureSnapshot& snapshot, GraphicsContext& context,
                    const BasePassOptions& options) {
  const Rect frame = snapshot.imageFrame();
  const double radius = imageCornerRadius(snapshot, frame);
  const QImage& image = options.redactedImage       ? *options.redactedImage
                        : options.cropPreviewSource ? *options.cropPreviewSource
                                                    : snapshot.image.image();
  context.saveGState();
  context.clip(Path::roundedRect(frame, radius, radius));
  context.saveGState();
  context.translateBy(frame.minX(), frame.maxY());
  context.scaleBy(1, -1);
  context.setInterpolationQuality(InterpolationQuality::high);
  const Composition& composition = snapshot.composition;
  const double scale = composition.cropScale();
  const Point offset = composition.effectiveCropOffset();
  const double width = frame.width();
  const double height = frame.height();
  const double drawnWidth = scale * width;
  const double drawnHeight = scale * height;
  const Rect target((width - drawnWidth) * 0.5 + offset.x * ((drawnWidth - width) * 0.5),
                    (height - drawnHeight) * 0.5 - offset.y * ((drawnHeight - height) * 0.5),
                    drawnWidth, drawnHeight);
  context.drawImage(target, image);
  context.restoreGState();
  context.restoreGState();
}

void drawBorderLayer(const CaptureSnapshot& snapshot, GraphicsContext& context) {
  const std::optional<ImageBorderStyle> style = snapshot.effectiveBorderStyle();
  if (!style) return;
  const Rect frame = snapshot.imageFrame();
  const double frameWidth = snapshot.framedBorderWidth();
  const Rect ring = frame.insetBy(-frameWidth, -frameWidth);
  const double corner = imageCornerRadius(snapshot, frame);
  const double radius = corner > 0 ? corner + frameWidth : 0;
  const std::optional<BackgroundBorderDesign> design = snapshot.borderDesign();
  const double lineWidth = snapshot.borderWidth();
  if (*style != ImageBorderStyle::premiumDark && *style != ImageBorderStyle::velvetObsidian) {
    drawImageBorder(*style, context, design, ring, radius, lineWidth);
    return;
  }
  // The dark frames darken what lies under their translucent parts, then
  // draw again at full strength one device pixel inside, so the outer rim
  // stays soft.
  context.saveGState();
  context.setBlendMode(BlendMode::darken);
  drawImageBorder(*style, context, design, ring, radius, lineWidth);
  context.restoreGState();
  const AffineTransform transform = context.currentTransform();
  const double pixel = 1 / std::max(std::hypot(transform.a, transform.b), 0.001);
  const Rect inner = ring.insetBy(pixel, pixel);
  context.saveGState();
  if (!inner.isNull()) {
    const double innerRadius = std::max(radius - pixel, 0.0);
    context.clip(Path::roundedRect(inner, innerRadius, innerRadius));
    drawImageBorder(*style, context, design, ring, radius, lineWidth);
  }
  context.restoreGState();
}

}  // namespace

void drawBase(const CaptureSnapshot& snapshot, GraphicsContext& context,
              const BasePassOptions& options) {
  context.saveGState();
  const RenderThreadState::PreviewArtworkScope artwork;
  if (options.cropPreviewSource) RenderThreadState::setPreviewArtworkEnabled(true);

  if (snapshot.effectiveBackground() != Background::transparent) {
    drawBackdropLayer(snapshot, context, options);
    drawShadowLayer(snapshot, context, options);
  }
  // Kept for the border too.
  context.clip(outlinePath(snapshot));
  drawImageLayer(snapshot, context, options);
  drawBorderLayer(snapshot, context);
  context.restoreGState();
}

void drawMatteElevation(const CaptureSnapshot& snapshot, GraphicsContext& context) {
  const AffineTransform transform = context.currentTransform();
  const double scale = std::hypot(transform.a, transform.b);
  const Path outline = outlinePath(snapshot);
  context.saveGState();
  Path outside = Path::rect(outline.boundingBox().insetBy(-64, -64));
  outside.addPath(outline);
  context.clip(outside, FillRule::evenOdd);
  context.setBlendMode(BlendMode::multiply);
  context.setFillColor(Color::gray(0, 1));
  struct Layer {
    double vy;
    double blur;
    double alpha;
  };
  static constexpr Layer layers[] = {{1, 2, 0.1}, {8, 18, 0.12}};
  for (const Layer& layer : layers) {
    context.setShadow({transform.c * layer.vy, transform.d * layer.vy}, layer.blur * scale,
                      Color{0.047, 0.071, 0.118, layer.alpha});
    context.fillPath(outline);
  }
  context.restoreGState();
}

void drawMatte(const CaptureSnapshot& snapshot, GraphicsContext& context) {
  if (snapshot.effectiveBackground() == Background::transparent) return;
  const RenderThreadState::PreviewArtworkScope artwork(true);
  const Rect rect = outlinePath(snapshot).boundingBox().insetBy(-64, -64);
  const std::string key = "matte-" + RenderKeys::size(snapshot.canvasSize()) + "-" +
                          RenderKeys::number(snapshot.composition.effectiveCornerRadius());
  const bool cached = drawCachedLayer(
      "matte-elevation", BlendMode::multiply, key, context,
      [&](GraphicsContext& layer) { drawMatteElevation(snapshot, layer); }, rect);
  if (!cached) drawMatteElevation(snapshot, context);
}

void drawCheckerboard(const CaptureSnapshot& snapshot, GraphicsContext& context, double cell) {
  if (snapshot.effectiveBackground() != Background::transparent) return;
  if (!(cell > 0) || !std::isfinite(cell)) return;
  const Rect frame = snapshot.imageFrame();
  if (frame.isEmpty()) return;
  context.saveGState();
  context.clip(imagePath(snapshot, frame));
  // Only the cells that meet the clip: the rows and columns keep their
  // positions, so the pattern is the same however little is redrawn.
  const Rect visible = frame.intersection(context.clipBoundingBox());
  std::vector<Rect> light;
  std::vector<Rect> dark;
  // A cell too small to be seen would only cost time: at most a few million are drawn.
  const bool drawable = !visible.isEmpty() && frame.width() / cell < 1e8 &&
                        frame.height() / cell < 1e8 &&
                        (visible.width() / cell + 2) * (visible.height() / cell + 2) < 4e6;
  if (drawable) {
    const int firstRow = int(std::max(0.0, std::floor((visible.minY() - frame.minY()) / cell)));
    const int firstColumn = int(std::max(0.0, std::floor((visible.minX() - frame.minX()) / cell)));
    for (int row = firstRow;; ++row) {
      const double y = frame.minY() + row * cell;
      if (!(y < frame.maxY()) || !(y < visible.maxY())) break;
      for (int column = firstColumn;; ++column) {
        const double x = frame.minX() + column * cell;
        if (!(x < frame.maxX()) || !(x < visible.maxX())) break;
        ((row + column) % 2 == 0 ? light : dark).push_back(Rect(x, y, cell, cell));
      }
    }
  }
  context.setFillColor(Color::gray(0.92));
  context.fill(light);
  context.setFillColor(Color::gray(0.82));
  context.fill(dark);
  context.restoreGState();
}

}  // namespace quillmark::CompositionRenderer
