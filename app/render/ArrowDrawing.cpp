/*
 * Draws an arrow from back to front: glow, sticker ring, border and body, then a mask that fades
 * the tail. drawArrow settles the outlines, the border width and one rectangle for the glow,
 * hollow and fade layers, and hands them down to the helpers. The glow goes through a cached layer
 * where it can and is painted directly otherwise. The rings are strokes centred on the outline, so
 * they count on their inner halves being covered or cut away afterwards.
 */
#include "app/model/Annotation.h"
#include "app/model/ArrowPath.h"
#include "app/render/AnnotationToolDrawing.h"
#include "app/render/CachedLayer.h"
#include "platform/graphics/Gradient.h"
#include "platform/graphics/GraphicsContext.h"

#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace quillmark::CompositionRenderer {
namespace {

// Borrowed paths: whatever they refer to must outlive this.
struct ArrowPieces {
  const QPainterPath& body;
  const QPainterPath& head;
};

void fillPieces(GraphicsContext& context, const ArrowPieces& pieces) {
  context.fillPath(pieces.body);
  if (!pieces.head.isEmpty()) context.fillPath(pieces.head);
}

void strokePieces(GraphicsContext& context, const ArrowPieces& pieces) {
  if (!pieces.body.isEmpty()) context.strokePath(pieces.body);
  if (!pieces.head.isEmpty()) context.strokePath(pieces.head);
}

// Made once; every faded tail shares it.
const Gradient& tailFadeGradient() {
  static const Gradient gradient = [] {
    // White throughout, as only the alpha matters once the gradient serves as a mask.
    const Color colors[] = {Color::gray(1, 0), Color::gray(1, 1)};
    return Gradient::evenlySpaced(colors);
  }();
  return gradient;
}

void drawGlowDirectly(GraphicsContext& context, const Annotation& annotation,
                      const ArrowPieces& pieces, const Rect& rect, double borderWidth) {
  const double width = annotation.scaledArrowWidth();
  const Ink glow = annotation.arrowGlowColor.value_or(annotation.color);
  const double alpha = glow.a * annotation.resolvedArrowGlowAmount();
  if (!(alpha > 0)) return;
  context.saveGState();
  context.setLineCap(LineCap::round);
  context.setLineJoin(LineJoin::round);
  context.setAlpha(alpha);
  const Color glowColor = drawingColor(glow);

  // Body and head go into one layer so that they cast a single glow together, without a second
  // shadow where they overlap.
  context.setShadow(Size{0, 0}, arrowGlowBlur(annotation), glowColor.withAlpha(0.8));
  context.setFillColor(glowColor);
  context.beginTransparencyLayer(rect);
  fillPieces(context, pieces);
  context.endTransparencyLayer();

  context.setShadow(Size{0, 0}, std::max(0.4 * width, 4.0), glowColor.withAlpha(1));
  context.beginTransparencyLayer(rect);
  fillPieces(context, pieces);
  context.endTransparencyLayer();

  // A bright core along the outline.
  context.clearShadow();
  context.setStrokeColor(
      Color{0.55 + 0.45 * glow.r, 0.55 + 0.45 * glow.g, 0.55 + 0.45 * glow.b, 1});
  // Must reach past the border drawn later: at width 20 and border 3 it is 2.8 + 6 = 8.8 wide,
  // leaving 1.4 beyond the border on each side.
  context.setLineWidth(std::max(0.14 * width, 2.0) + 2 * borderWidth);
  strokePieces(context, pieces);
  context.restoreGState();
}

void drawArrowGlow(GraphicsContext& context, const Annotation& annotation,
                   const ArrowPieces& pieces, const Rect& rect, double borderWidth) {
  const auto content = [&](GraphicsContext& layer) {
    drawGlowDirectly(layer, annotation, pieces, rect, borderWidth);
  };
  // A false result means nothing was drawn, so the glow is painted straight onto the context.
  if (drawCachedLayer("arrow-glow", BlendMode::normal, std::nullopt, context, content, rect)) {
    return;
  }
  drawGlowDirectly(context, annotation, pieces, rect, borderWidth);
}

void drawCartoonArrowBody(const Annotation& annotation, const QPainterPath& body,
                          GraphicsContext& context) {
  const double dx = annotation.end.x - annotation.start.x;
  const double dy = annotation.end.y - annotation.start.y;
  // The floor of 1 keeps a zero-length arrow from dividing by zero; its offset is then zero and
  // the two copies cancel, leaving no shading.
  const double length = std::max(std::hypot(dx, dy), 1.0);
  const double ux = dx / length;
  const double uy = dy / length;
  const double shift = std::min(0.025 * length, 0.14 * annotation.scaledArrowWidth());
  // Mostly sideways, a little forwards.
  QPainterPath shading = body;
  shading.addPath(body.translated(shift * (uy + 0.45 * ux), shift * (0.45 * uy - ux)));

  const Ink& ink = annotation.color;
  context.saveGState();
  context.beginTransparencyLayer(pathBounds(body).insetBy(-1, -1));
  context.setFillColor(drawingColor(ink));
  context.fillPath(body);
  context.setBlendMode(BlendMode::sourceAtop);
  context.setFillColor(Color{0.58 * ink.r, 0.58 * ink.g, 0.58 * ink.b, 1});
  // Even-odd keeps what just one of the two copies covers, and sourceAtop confines that to the
  // painted body, so the shade is the strip the shifted copy leaves bare. For an arrow pointing
  // right, 200 long and 20 wide, the copy moves by (1.26, -2.8).
  context.fillPath(shading, FillRule::evenOdd);
  context.endTransparencyLayer();
  context.restoreGState();
}

}  // namespace

double arrowGlowBlur(const Annotation& annotation) {
  return std::max(1.2 * annotation.scaledArrowWidth(), 10.0);
}

void drawArrow(const Annotation& annotation, const ArrowPaths* outlines, GraphicsContext& context,
               double borderWidth) {
  const ArrowPaths built = outlines ? ArrowPaths{} : arrowPath(annotation);
  const ArrowPaths& paths = outlines ? *outlines : built;
  const bool tapered = arrowHasTaperedBody(annotation);
  const QPainterPath noHead;
  const QPainterPath& headToDraw = tapered ? noHead : paths.head;
  if (paths.body.isEmpty() && headToDraw.isEmpty()) return;
  const ArrowPieces pieces{paths.body, headToDraw};

  const double x = std::isfinite(borderWidth) ? std::max(borderWidth, 0.0) : 0.0;
  const double width = annotation.scaledArrowWidth();
  const double sticker =
      annotation.effectiveShadow().elevation == ShadowElevation::sticker ? 1.5 : 0;
  // Room for the blur, with the glow's larger margin taking precedence: at width 10 and border 2
  // without a sticker, the rectangle grows by 2 + 40 + 1 = 43 on each side.
  const double halo = annotation.arrowGlow     ? std::max(4 * width, 16.0)
                      : annotation.arrowShadow ? std::max(2 * width, 8.0)
                                               : 0;
  const Rect rect = pathBounds(paths.body)
                        .unionWith(pathBounds(headToDraw))
                        .insetBy(-(x + sticker + halo + 1), -(x + sticker + halo + 1));
  const double dx = annotation.end.x - annotation.start.x;
  const double dy = annotation.end.y - annotation.start.y;
  const bool doubleHead = annotation.arrowHead == ArrowHeadStyle::doubleEnded ||
                          annotation.arrowHead == ArrowHeadStyle::doubleOpen;
  const bool fadesTail = annotation.fadeTail && !doubleHead && std::hypot(dx, dy) > 1;
  const bool strokeVisible = annotation.resolvedArrowStrokeVisible();

  // Isolates the arrow, so that the mask at the end fades it and not the picture beneath.
  if (fadesTail) context.beginTransparencyLayer(rect);
  if (annotation.arrowGlow) drawArrowGlow(context, annotation, pieces, rect, x);
  // A hollow arrow gets its own layer, opened after the glow, so that the later cut removes the
  // inner halves of the rings but neither the glow nor the picture beneath.
  if (!strokeVisible) {
    context.saveGState();
    context.beginTransparencyLayer(rect);
  }
  if (sticker > 0) {
    context.setStrokeColor(Color::gray(1, 0.85));
    // Half the stroke falls inside the outline, hence the doubling: a border of 2 gives 7 here and
    // 4 below, which leaves 1.5 of white showing.
    context.setLineWidth(2 * (sticker + x));
    strokePieces(context, pieces);
  }
  if (x > 0) {
    context.setStrokeColor(drawingColor(annotation.arrowBorder));
    context.setLineWidth(2 * x);
    strokePieces(context, pieces);
  }
  if (!strokeVisible) {
    // Only the rings outside the arrow stay: a hollow arrow.
    context.setBlendMode(BlendMode::destinationOut);
    context.setFillColor(Color::white);
    fillPieces(context, pieces);
    context.endTransparencyLayer();
    context.restoreGState();
  } else if (annotation.arrowPreset == ArrowPreset::cartoon && tapered) {
    drawCartoonArrowBody(annotation, paths.body, context);
  } else {
    context.setFillColor(drawingColor(annotation.color));
    fillPieces(context, pieces);
  }

  if (fadesTail) {
    context.saveGState();
    // The mode is set before the layer opens, so gradient and head are first joined normally
    // inside it and then mask the arrow as one. Applied singly, each would erase what the other
    // keeps.
    context.setBlendMode(BlendMode::destinationIn);
    context.beginTransparencyLayer(rect);
    context.setBlendMode(BlendMode::normal);
    // An arrow 200 long is transparent at its start and fully opaque from 80 onwards.
    const Point fadeEnd{annotation.start.x + 0.4 * dx, annotation.start.y + 0.4 * dy};
    context.drawLinearGradient(tailFadeGradient(), annotation.start, fadeEnd,
                               GradientExtension::both);
    // The head, border included, is never faded.
    context.setFillColor(Color::gray(1, 1));
    context.setStrokeColor(Color::gray(1, 1));
    context.setLineWidth(2 * (x + 1));
    // Uses paths.head rather than headToDraw, so a tapered arrow keeps its head area unfaded too,
    // although that head is not drawn separately.
    if (!paths.head.isEmpty()) {
      context.fillPath(paths.head);
      context.strokePath(paths.head);
    }
    context.endTransparencyLayer();
    context.restoreGState();
    context.endTransparencyLayer();
  }
}

}  // namespace quillmark::CompositionRenderer
