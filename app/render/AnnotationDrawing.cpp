#include "app/render/AnnotationDrawing.h"

#include "app/model/Annotation.h"
#include "app/model/ArrowPath.h"
#include "app/model/ShadowLighting.h"
#include "app/model/ShapePaths.h"
#include "app/render/AnnotationToolDrawing.h"
#include "app/render/HighlightDrawing.h"
#include "app/render/RedactionDrawing.h"
#include "app/render/RenderKeys.h"
#include "app/render/RenderThreadState.h"
#include "app/render/SpotlightDrawing.h"
#include "app/render/TextDrawing.h"
#include "platform/coding/Base64.h"
#include "platform/coding/Json.h"
#include "platform/coding/KeyedValue.h"
#include "platform/geometry/QtGeometry.h"
#include "platform/graphics/GraphicsContext.h"

#include <QPainterPath>

#include <algorithm>
#include <exception>

namespace quillmark::CompositionRenderer {
namespace {

double largestShadowReach(const AnnotationShadow& shadow, double lightingElevation) {
  const double elevation = ShadowLighting::clampedElevation(lightingElevation);
  double reach = 0;
  for (const AnnotationShadow::Layer& layer : shadow.layers(false)) {
    reach = std::max(reach, layer.blur * 3 + layer.distance * elevation + 4);
  }
  return reach;
}

Rect opacityLayerRect(const Annotation& annotation, const ShadowLighting& lighting) {
  if (annotation.tool != Tool::freehand) return shapeLayerBounds(annotation, lighting.elevation);
  const double half = annotation.clampedScaledShapeWidth() / 2;
  const double outset =
      std::max(freehandGlowOutset(annotation),
               largestShadowReach(annotation.renderedShadow(), lighting.elevation));
  return annotation.bounds().insetBy(-half - outset, -half - outset);
}

bool fadesAsOnePiece(Tool tool) {
  return tool == Tool::rectangle || tool == Tool::circle || tool == Tool::freehand;
}

}  // namespace

Rect pathBounds(const QPainterPath& path) {
  if (path.isEmpty()) return Rect::null();
  return fromQt(path.boundingRect());
}

std::optional<std::string> previewAnnotationKey(const Annotation& annotation,
                                                std::string_view suffix) {
  if (!RenderThreadState::usesPreviewArtwork()) return std::nullopt;
  Annotation moved = annotation;
  moved.end = Point{annotation.end.x - annotation.start.x, annotation.end.y - annotation.start.y};
  moved.start = Point{0, 0};
  try {
    const std::string json = writeJson(moved.encode(), JsonForm::canonical);
    std::string key =
        encodeBase64(QByteArray(json.data(), static_cast<qsizetype>(json.size()))).toStdString();
    key.append(suffix);
    return key;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

void restorePreviewAnnotation(const std::optional<std::string>& saved) {
  RenderThreadState::setPreviewAnnotation(saved);
}

void drawAnnotation(const Annotation& annotation, AnnotationPieces pieces, GraphicsContext& context,
                    double outlineWidth, const ShadowLighting& lighting) {
  const std::optional<std::string> saved = RenderThreadState::previewAnnotation();
  const std::string suffix = "-" + RenderKeys::number(outlineWidth) + "-" +
                             RenderKeys::number(lighting.angle) + "-" +
                             RenderKeys::number(lighting.elevation);
  if (std::optional<std::string> key = previewAnnotationKey(annotation, suffix)) {
    RenderThreadState::setPreviewAnnotation(std::move(key));
  }

  const double opacity = annotation.tool == Tool::freehand ? annotation.resolvedFreehandOpacity()
                                                           : annotation.resolvedShapeOpacity();
  const bool onePiece = fadesAsOnePiece(annotation.tool);
  if (onePiece && !(opacity > 0)) {
    restorePreviewAnnotation(saved);
    return;
  }
  const bool faded = onePiece && opacity < 1;
  const Rect layerRect = faded ? opacityLayerRect(annotation, lighting) : Rect::null();
  if (faded) {
    context.saveGState();
    context.beginTransparencyLayer(layerRect);
  }

  std::optional<ArrowPaths> arrowOutlines;
  if (annotation.tool == Tool::arrow) arrowOutlines = arrowPath(annotation);
  const ArrowPaths* outlines = arrowOutlines ? &*arrowOutlines : nullptr;

  // A shape's glow is drawn ahead of its shadow, which it goes over: what
  // lies under the annotation is needed only once the shadow goes in.
  const bool glows = pieces == AnnotationPieces::all &&
                     (annotation.tool == Tool::rectangle || annotation.tool == Tool::circle);
  const GraphicsContext::DrawnLayer glow =
      glows ? drawShapeGlowAhead(annotation, context, lighting) : GraphicsContext::DrawnLayer{};
  drawAnnotationShadow(annotation, outlines, context, outlineWidth, lighting);
  if (pieces == AnnotationPieces::all) {
    if (glows) drawShapeGlow(annotation, context, lighting, glow);
    drawAnnotationContent(annotation, outlines, AnnotationPass::final, context, outlineWidth);
  }

  if (faded) {
    context.setBlendMode(BlendMode::destinationIn);
    context.setFillColor(Color::gray(1, opacity));
    context.fill(layerRect);
    context.endTransparencyLayer();
    context.restoreGState();
  }
  restorePreviewAnnotation(saved);
}

void drawAnnotationContent(const Annotation& annotation, const ArrowPaths* arrowOutlines,
                           AnnotationPass pass, GraphicsContext& context, double outlineWidth) {
  context.saveGState();
  context.setFillColor(drawingColor(Ink::defaultMarkup));
  context.setStrokeColor(drawingColor(Ink::defaultMarkup));
  context.setLineCap(LineCap::round);
  context.setLineJoin(LineJoin::round);
  switch (annotation.tool) {
    case Tool::arrow:
      drawArrow(annotation, arrowOutlines, context, outlineWidth);
      break;
    case Tool::rectangle:
    case Tool::circle:
      drawShape(annotation, context);
      break;
    case Tool::counter:
      drawCounterContent(annotation, context);
      break;
    case Tool::highlight:
      drawHighlight(annotation, context);
      break;
    case Tool::freehand:
      drawFreehand(annotation, pass, context);
      break;
    case Tool::spotlight:
      drawSpotlight(annotation, context);
      break;
    case Tool::text:
      drawTextAnnotation(annotation, pass, context, outlineWidth);
      break;
    case Tool::redact:
      drawRedaction(annotation, context);
      break;
  }
  context.restoreGState();
}

}  // namespace quillmark::CompositionRenderer
