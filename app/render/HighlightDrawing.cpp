#include "app/render/HighlightDrawing.h"

#include "app/model/Annotation.h"
#include "app/model/HighlightPath.h"
#include "app/model/UsableRect.h"
#include "app/render/AnnotationDrawing.h"
#include "app/render/AnnotationToolDrawing.h"
#include "app/render/CachedLayer.h"
#include "app/render/RenderThreadState.h"
#include "platform/graphics/Gradient.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Path.h"

#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <vector>

namespace quillmark::CompositionRenderer {
namespace {

double hash(double value) {
  const double product = std::sin(value) * 43758.5453;
  return product - std::floor(product);
}

// Seeded by the rectangle's index and the annotation's identity, so every
// redraw and export shows the same texture.
struct TextureNoise {
  double seed;
  double operator()(double offset) const { return hash(seed + 78.233 * offset); }
};

void paintInk(GraphicsContext& context, const Rect& r, const Ink& ink, const TextureNoise& noise) {
  std::vector<Color> colors;
  for (int k = 0; k < 9; ++k) {
    colors.push_back(Color{ink.r, ink.g, ink.b, ink.a * (noise(k) * 0.32 + 0.68)});
  }
  context.drawLinearGradient(Gradient::evenlySpaced(colors), Point{r.minX(), r.midY()},
                             Point{r.maxX(), r.midY()}, GradientExtension::both);
}

void paintVoids(GraphicsContext& context, const Rect& r, double aspect, const TextureNoise& noise) {
  static const Gradient voidGradient = [] {
    const Color colors[] = {Color::gray(0, 1), Color::gray(0, 0.75), Color::gray(0, 0.25),
                            Color::gray(0, 0)};
    return Gradient::evenlySpaced(colors);
  }();
  const double x = r.minX(), y = r.minY(), w = r.width(), h = r.height();
  const int count = std::clamp(static_cast<int>(std::floor(std::min(aspect, 18.0) * 5)), 18, 72);
  for (int j = 0; j < count; ++j) {
    const double b = j + 100;
    const Point centre{x + w * noise(b), y + h * (noise(b + 100) * 0.92 + 0.04)};
    const double rx = h * (noise(b + 200) * 1.8 + 0.35) * 0.5;
    const double ry = h * (noise(b + 300) * 0.3 + 0.08) * 0.5;
    context.saveGState();
    context.translateBy(centre.x, centre.y);
    context.scaleBy(rx, ry);
    context.clipToRect(Rect(-1, -1, 2, 2));
    context.setAlpha(noise(b + 600) * 0.45 + 0.45);
    context.drawRadialGradient(voidGradient, Point{0, 0}, 0, Point{0, 0}, 1,
                               GradientExtension::none);
    context.restoreGState();
  }
}

void paintStreaks(GraphicsContext& context, const Rect& r, double aspect,
                  const TextureNoise& noise) {
  const double x = r.minX(), y = r.minY(), w = r.width(), h = r.height();
  const int count = std::clamp(static_cast<int>(std::floor(std::min(aspect, 12.0) * 24)), 64, 240);
  for (int pass = 0; pass < 4; ++pass) {
    Path streaks;
    for (int k = pass; k < count; k += 4) {
      const double b = k + 1000;
      const Point from{x + w * noise(b), y + h * noise(b + 300)};
      const double length = h * (noise(b + 600) * 0.22 + 0.04);
      streaks.moveTo(from);
      streaks.addQuadCurveTo(
          Point{from.x + length / 2, from.y + 0.06 * h * (noise(b + 1200) - 0.5)},
          Point{from.x + length, from.y + 0.05 * h * (noise(b + 900) - 0.5)});
    }
    context.setLineWidth((0.01 * pass + 0.018) * h);
    context.setStrokeColor(Color::gray(0, 0.12 * pass + 0.16));
    context.strokePath(streaks);
  }
  Path fibres;
  for (int k = 0; k < 4; ++k) {
    const double b = k + 2000;
    const Point from{x + 0.2 * w * noise(b), y + h * noise(b + 100)};
    const double length = w * (noise(b + 200) * 0.5 + 0.25);
    fibres.moveTo(from);
    fibres.addQuadCurveTo(Point{from.x + length / 2, from.y + 0.08 * h * (noise(b + 400) - 0.5)},
                          Point{from.x + length, from.y + 0.05 * h * (noise(b + 300) - 0.5)});
  }
  context.setLineWidth(0.01 * h);
  context.setStrokeColor(Color::gray(0, 0.1));
  context.strokePath(fibres);
}

void paintTexture(GraphicsContext& context, const Rect& r, const Ink& ink, double seed) {
  const double aspect = r.height() >= 1 ? r.width() / r.height() : r.width();
  const TextureNoise noise{seed};
  paintInk(context, r, ink, noise);
  context.setBlendMode(BlendMode::destinationOut);
  context.setLineCap(LineCap::round);
  paintVoids(context, r, aspect, noise);
  paintStreaks(context, r, aspect, noise);
}

void paintHighlight(const Annotation& annotation, GraphicsContext& context) {
  const Ink ink = annotation.resolvedHighlightColor();
  if (!(ink.a > 0)) return;
  context.saveGState();
  context.setBlendMode(BlendMode::multiply);
  context.setAlpha(annotation.resolvedHighlightIntensity());
  const QPainterPath outline = highlightPath(annotation);
  if (annotation.resolvedHighlightStyle() == HighlightStyle::clean) {
    context.setFillColor(drawingColor(ink));
    context.fillPath(outline);
  } else {
    context.clip(fromQt(outline));
    context.beginTransparencyLayer(annotation.bounds());
    context.setBlendMode(BlendMode::normal);
    context.setAlpha(1);
    const double seedByte = annotation.id.bytes()[0];
    const std::vector<Rect> rects = annotation.highlightRectsInImage();
    for (std::size_t i = 0; i < rects.size(); ++i) {
      if (!isUsableRect(rects[i])) continue;
      context.saveGState();
      context.clipToRect(rects[i]);
      paintTexture(context, rects[i], ink, (47.0 * static_cast<double>(i) + seedByte) * 12.9898);
      context.restoreGState();
    }
    context.endTransparencyLayer();
  }
  context.restoreGState();
}

}  // namespace

Path highlightOutline(const Annotation& annotation, const AffineTransform& transform) {
  return fromQt(highlightPath(annotation)).applying(transform);
}

void drawHighlight(const Annotation& annotation, GraphicsContext& context) {
  const std::optional<std::string> saved = RenderThreadState::previewAnnotation();
  std::optional<std::string> key = previewAnnotationKey(annotation, "");
  if (key) RenderThreadState::setPreviewAnnotation(key);
  bool drawn = false;
  if (annotation.resolvedHighlightStyle() == HighlightStyle::handmade) {
    const auto content = [&](GraphicsContext& layer) { paintHighlight(annotation, layer); };
    drawn =
        drawCachedLayer("marker", BlendMode::multiply, key, context, content, annotation.bounds());
  }
  if (!drawn) paintHighlight(annotation, context);
  restorePreviewAnnotation(saved);
}

}  // namespace quillmark::CompositionRenderer
