#include "app/model/Annotation.h"
#include "app/model/FreehandPath.h"
#include "app/render/AnnotationToolDrawing.h"
#include "platform/graphics/GraphicsContext.h"

#include <QPainterPath>

#include <algorithm>
#include <vector>

namespace quillmark::CompositionRenderer {
namespace {

bool isDot(const std::vector<Point>& points) {
  return std::all_of(points.begin(), points.end(),
                     [&](const Point& point) { return point == points.front(); });
}

Color scaledAlpha(const Ink& ink, double factor) {
  return drawingColor(ink).withAlpha(ink.a * factor);
}

Rect dotRect(Point centre, double diameter) {
  return Rect(centre.x - diameter / 2, centre.y - diameter / 2, diameter, diameter);
}

// One stroke of the centre line in its own graphics state.
void strokeLine(GraphicsContext& context, const QPainterPath& line, double width,
                const Color& color, double offsetY = 0) {
  context.saveGState();
  if (offsetY != 0) context.translateBy(0, offsetY);
  context.setLineWidth(width);
  context.setStrokeColor(color);
  context.strokePath(line);
  context.restoreGState();
}

void drawAtomicGlow(const Annotation& annotation, AnnotationPass pass, GraphicsContext& context,
                    const QPainterPath& line, std::optional<Point> dot, double width) {
  const Ink glow = annotation.resolvedFreehandGlowColor();
  const Ink inner = annotation.resolvedFreehandInnerColor();
  const bool final = pass == AnnotationPass::final;
  const auto paint = [&](const Ink& ink, double lineWidth, double blur, double shadowAlpha) {
    context.saveGState();
    if (final) context.setShadow(Size{0, 0}, blur, scaledAlpha(ink, shadowAlpha));
    if (dot) {
      context.setFillColor(drawingColor(ink));
      context.fillEllipse(dotRect(*dot, lineWidth));
    } else {
      context.setLineWidth(lineWidth);
      context.setStrokeColor(drawingColor(ink));
      context.strokePath(line);
    }
    context.restoreGState();
  };
  paint(glow, width, 0.9 * width + 2, 0.9);
  paint(inner, 0.55 * width, 0.22 * width, 0.85);
}

}  // namespace

void drawFreehand(const Annotation& annotation, AnnotationPass pass, GraphicsContext& context) {
  const double width = annotation.clampedScaledShapeWidth();
  const FreehandInkStyle style = annotation.resolvedFreehandStyle();
  const Ink& ink = annotation.color;
  context.saveGState();
  context.setLineWidth(width);
  context.setLineCap(LineCap::round);
  context.setLineJoin(LineJoin::round);

  const double glowRadius = 3 * annotation.resolvedShapeGlow();
  const bool glows = pass == AnnotationPass::final && glowRadius > 0;
  if (glows) {
    // The whole stroke casts one glow.
    const Ink glow = annotation.resolvedFreehandGlowColor();
    context.setShadow(Size{0, 0}, (width + 10) * glowRadius,
                      scaledAlpha(glow, std::min(0.8 * glowRadius, 1.0)));
    context.beginTransparencyLayer();
  }

  const std::vector<Point> points = annotation.renderedFreehandPoints();
  const bool drawsEllipse = annotation.resolvedFreehandMode() == FreehandMode::freehand &&
                            annotation.freehandEllipse && annotation.freehandEllipse->isValid() &&
                            annotation.freehandEllipse->isFullBlend();
  const bool dot = !points.empty() && isDot(points) && !drawsEllipse;
  const Point dotCentre{annotation.start.x + (points.empty() ? 0 : points.front().x),
                        annotation.start.y + (points.empty() ? 0 : points.front().y)};
  const QPainterPath line = freehandPath(annotation);

  if (dot && style != FreehandInkStyle::atomicGlow) {
    context.setFillColor(drawingColor(ink));
    context.fillEllipse(dotRect(dotCentre, width));
  } else if (!line.isEmpty() || dot) {
    switch (style) {
      case FreehandInkStyle::pen:
        strokeLine(context, line, width, drawingColor(ink));
        break;
      case FreehandInkStyle::marker:
        strokeLine(context, line, width, scaledAlpha(ink, 0.55));
        for (int j = 0; j < 5; ++j) {
          strokeLine(context, line, std::max(0.055 * width, 0.35), scaledAlpha(ink, 0.16),
                     width * (j - 2) * 0.16);
        }
        break;
      case FreehandInkStyle::pencil:
        strokeLine(context, line, 0.72 * width, scaledAlpha(ink, 0.22));
        for (int j = 0; j < 7; ++j) {
          context.saveGState();
          const double dashes[] = {(0.35 + 0.07 * j) * width, (0.13 + 0.08 * (j % 3)) * width};
          context.setLineDash(0, dashes);
          strokeLine(context, line, std::max(0.045 * width, 0.3), scaledAlpha(ink, 0.32),
                     width * (j - 3) * 0.11);
          context.restoreGState();
        }
        break;
      case FreehandInkStyle::dashed: {
        context.saveGState();
        const double dashes[] = {3 * width, 2 * width};
        context.setLineDash(0, dashes);
        strokeLine(context, line, width, drawingColor(ink));
        context.restoreGState();
        break;
      }
      case FreehandInkStyle::calligraphy:
        context.setFillColor(drawingColor(ink));
        context.fillPath(calligraphyOutline(annotation));
        break;
      case FreehandInkStyle::atomicGlow:
        drawAtomicGlow(annotation, pass, context, line,
                       dot ? std::optional<Point>(dotCentre) : std::nullopt, width);
        break;
    }
  }

  if (glows) context.endTransparencyLayer();
  context.restoreGState();
}

}  // namespace quillmark::CompositionRenderer
