#include "app/model/Annotation.h"
#include "app/model/HandDrawnBorder.h"
#include "app/model/ShadowLighting.h"
#include "app/model/ShapePaths.h"
#include "app/render/AnnotationToolDrawing.h"
#include "app/render/CachedLayer.h"
#include "app/render/RenderThreadState.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Path.h"

#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace quillmark::CompositionRenderer {
namespace {

double borderWidth(const Annotation& annotation) {
  const double width = annotation.scaledShapeWidth();
  return std::isfinite(width) ? std::max(width, 0.0) : 0.0;
}

// The band from the shape's edge out to the border width.
QPainterPath borderRing(const Annotation& annotation, double width) {
  QPainterPath ring = shapePath(annotation, width);
  ring.addPath(shapePath(annotation, 0));
  return ring;
}

void drawPatternedBorder(const Annotation& annotation, GraphicsContext& context, double width,
                         ShapeBorderStyle style) {
  const bool dotted = style == ShapeBorderStyle::dotted;
  context.clip(fromQt(borderRing(annotation, width)), FillRule::evenOdd);
  const double lengths[] = {dotted ? 0.01 * width : 3 * width, 2 * width};
  const Path middle = fromQt(shapePath(annotation, width / 2));
  const Path outline =
      middle.dashed(0, lengths)
          .strokedOutline(width, dotted ? LineCap::round : LineCap::butt, LineJoin::round, 10);
  context.fillPath(outline);
}

double deviceScale(const GraphicsContext& context) {
  const AffineTransform transform = context.currentTransform();
  return std::max(std::hypot(transform.a, transform.b), 0.001);
}

Ink lightened(const Ink& ink, double alpha) {
  return Ink{0.45 * ink.r + 0.55, 0.45 * ink.g + 0.55, 0.45 * ink.b + 0.55, alpha};
}

void drawGlowPasses(const Annotation& annotation, GraphicsContext& context, const Rect& rect) {
  const Ink fill = annotation.resolvedShapeFillColor();
  const double borderAlpha = annotation.shapeColor.a;
  Ink glow;
  double strength = 0;
  if (borderAlpha > 0) {
    glow = annotation.shapeColor;
    strength = borderAlpha;
  } else if (annotation.shapeFilled) {
    glow = fill;
    strength = fill.a;
  }
  if (!(strength > 0)) return;

  context.saveGState();
  context.setAlpha(strength * annotation.resolvedShapeGlow());
  const double scale = deviceScale(context);
  const double width = std::max(annotation.scaledShapeWidth(), 2.0);
  const double copyBorderAlpha = std::min(borderAlpha / strength, 1.0);
  const double copyFillAlpha = std::min(fill.a / strength, 1.0);

  Annotation copy = annotation;
  copy.shapeColor = Ink{glow.r, glow.g, glow.b, copyBorderAlpha};
  copy.shapeFillColor = Ink{glow.r, glow.g, glow.b, copyFillAlpha};
  // The wide and the near glow are cast by the same shape, drawn once.
  const GraphicsContext::DrawnLayer shape =
      context.drawLayerAhead(rect, [&](GraphicsContext& layer) { drawShape(copy, layer); });
  context.setShadow(Size{0, 0}, scale * shapeGlowBlur(annotation),
                    drawingColor(glow).withAlpha(0.8));
  context.drawLayer(shape);
  context.setShadow(Size{0, 0}, scale * std::max(0.4 * width, 4.0),
                    drawingColor(glow).withAlpha(1));
  context.drawLayer(shape);
  // A pale rim hugging the border.
  Annotation rim = annotation;
  rim.shapeColor = lightened(glow, copyBorderAlpha);
  rim.shapeFillColor = lightened(glow, copyFillAlpha);
  context.setShadow(Size{0, 0}, 1.25 * scale, drawingColor(lightened(glow, 1)));
  context.beginTransparencyLayer(rect);
  drawShape(rim, context);
  context.endTransparencyLayer();
  context.restoreGState();
}

}  // namespace

double shapeGlowBlur(const Annotation& annotation) {
  return std::max(1.2 * std::max(annotation.scaledShapeWidth(), 2.0), 10.0);
}

void drawShape(const Annotation& annotation, GraphicsContext& context) {
  if (annotation.shapeFilled) {
    context.setFillColor(drawingColor(annotation.resolvedShapeFillColor()));
    context.fillPath(shapePath(annotation, 0));
  }
  if (!(annotation.shapeColor.a > 0)) return;
  const double width = borderWidth(annotation);
  const ShapeBorderStyle style = annotation.resolvedShapeBorderStyle();
  context.saveGState();
  context.setFillColor(drawingColor(annotation.shapeColor));
  if (style == ShapeBorderStyle::handDrawn) {
    const auto artwork = handDrawnArtwork(annotation);
    const Rect box = annotation.bounds();
    context.translateBy(box.minX(), box.minY());
    context.fillPath(artwork->primary, FillRule::evenOdd);
    context.fillPath(artwork->secondary, FillRule::evenOdd);
  } else if (style == ShapeBorderStyle::solid) {
    context.fillPath(borderRing(annotation, width), FillRule::evenOdd);
  } else if (width > 0) {
    drawPatternedBorder(annotation, context, width, style);
  }
  context.restoreGState();
}

GraphicsContext::DrawnLayer drawShapeGlowAhead(const Annotation& annotation,
                                               GraphicsContext& context,
                                               const ShadowLighting& lighting) {
  if (!(annotation.resolvedShapeGlow() > 0) || RenderThreadState::usesPreviewArtwork()) return {};
  const Rect rect = shapeLayerBounds(annotation, lighting.elevation);
  return context.drawLayerAhead(
      rect, [&](GraphicsContext& layer) { drawGlowPasses(annotation, layer, rect); });
}

void drawShapeGlow(const Annotation& annotation, GraphicsContext& context,
                   const ShadowLighting& lighting, const GraphicsContext::DrawnLayer& ahead) {
  if (ahead.pixels) {
    context.drawLayer(ahead);
    return;
  }
  if (!(annotation.resolvedShapeGlow() > 0)) return;
  const Rect rect = shapeLayerBounds(annotation, lighting.elevation);
  const auto content = [&](GraphicsContext& layer) { drawGlowPasses(annotation, layer, rect); };
  if (drawCachedLayer("shape-glow", BlendMode::normal, std::nullopt, context, content, rect)) {
    return;
  }
  drawGlowPasses(annotation, context, rect);
}

}  // namespace quillmark::CompositionRenderer
