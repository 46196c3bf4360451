#include "app/render/AnnotationBounds.h"

#include "app/model/AnnotationInteraction.h"
#include "app/model/CaptureSnapshot.h"
#include "app/model/HandDrawnBorder.h"
#include "app/model/ShadowLighting.h"
#include "app/model/ShapePaths.h"
#include "app/render/AnnotationToolDrawing.h"
#include "platform/graphics/GraphicsContext.h"

#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace quillmark::CompositionRenderer {
namespace {

double shadowReach(const std::vector<AnnotationShadow::Layer>& layers, double elevation) {
  const double clamped = ShadowLighting::clampedElevation(elevation);
  double reach = 0;
  for (const AnnotationShadow::Layer& layer : layers) {
    reach = std::max(reach, layer.blur * 3 + layer.distance * clamped + 4);
  }
  return reach;
}

bool isShape(const Annotation& annotation) {
  return annotation.tool == Tool::rectangle || annotation.tool == Tool::circle;
}

// The hand-drawn strokes wander outside the plain border band.
Rect withArtwork(const Annotation& annotation, Rect bounds) {
  const Rect strokes = HandDrawnBorder::strokeBounds(annotation);
  if (strokes.isNull()) return bounds;
  return bounds.isNull() ? strokes : bounds.unionWith(strokes);
}

double glowOutset(const Annotation& annotation) {
  return annotation.resolvedShapeGlow() > 0 ? shapeGlowBlur(annotation) * 3 + 4 : 4;
}

bool cartoonArrow(const Annotation& annotation) {
  return annotation.tool == Tool::arrow && (annotation.arrowPreset == ArrowPreset::cartoon ||
                                            annotation.arrowPreset == ArrowPreset::marker);
}

Rect grown(const Rect& rect, double outset) {
  if (rect.isNull()) return rect;
  return std::isfinite(outset) ? rect.insetBy(-outset, -outset) : rect;
}

// How far what the annotation draws itself reaches beyond its visual
// bounds, shadows and the glows of arrows and shapes aside: the text
// overflow, the freehand glow and the spotlight dimming margin.
double ownOutset(const Annotation& annotation, const Rect& visual) {
  switch (annotation.tool) {
    case Tool::freehand:
      return std::max(4.0, freehandGlowOutset(annotation));
    case Tool::text:
      return std::max(4.0, 2 * annotation.fontSize + 4);
    case Tool::spotlight:
      return std::max(4.0, std::max(visual.width(), visual.height()));
    default:
      return 4;
  }
}

Rect visualBounds(const Annotation& annotation, const CaptureSnapshot& snapshot) {
  return withArtwork(annotation,
                     AnnotationInteraction::visualBounds(
                         annotation, snapshot.annotationOutset(annotation), snapshot.density));
}

}  // namespace

Rect shapeLayerBounds(const Annotation& annotation, double lightingElevation) {
  const double width = annotation.scaledShapeWidth();
  const bool bordered = annotation.shapeColor.a > 0;
  Rect bounds = pathBounds(shapePath(annotation, bordered ? std::max(width, 0.0) : 0.0));
  if (bounds.isNull()) bounds = annotation.bounds();
  bounds = withArtwork(annotation, bounds);
  const double outset =
      std::max(glowOutset(annotation),
               shadowReach(annotation.effectiveShadow().layers(false), lightingElevation));
  return grown(bounds, outset);
}

double freehandGlowOutset(const Annotation& annotation) {
  const double width = annotation.clampedScaledShapeWidth();
  const double atomic = annotation.resolvedFreehandStyle() == FreehandInkStyle::atomicGlow
                            ? (0.9 * width + 2) * 3 + 4
                            : 0;
  return std::max(atomic, annotation.shapeGlowRadius() * (width + 10) * 3 + 4);
}

Rect annotationBounds(const Annotation& annotation, const CaptureSnapshot& snapshot) {
  const double tolerance = snapshot.annotationOutset(annotation);
  const Rect bounds = visualBounds(annotation, snapshot);
  if (bounds.isNull()) return bounds;
  double outset =
      std::max(ownOutset(annotation, bounds), isShape(annotation) ? glowOutset(annotation) : 4);
  const ShadowLighting lighting = snapshot.composition.effectiveShadowLighting();
  const double elevation = ShadowLighting::clampedElevation(lighting.elevation);
  outset =
      std::max(outset, shadowReach(annotation.renderedShadow().layers(cartoonArrow(annotation)),
                                   lighting.elevation));
  if (annotation.tool == Tool::arrow) {
    const double h = std::min(annotation.effectiveShadow().resolvedIntensity() / 3, 1.0);
    const std::vector<AnnotationShadow::Layer> layers =
        curvedArrowShadowLayers(annotation, lighting)
            .value_or(std::vector<AnnotationShadow::Layer>{{3, 2, 0}, {28, 15, 0}});
    for (const AnnotationShadow::Layer& layer : layers) {
      outset = std::max(outset, (1.25 * h + 0.75) * layer.blur * 3 +
                                    (3.6 * h + 0.4) * layer.distance * elevation + 4);
    }
    if (annotation.arrowGlow) {
      outset = std::max(outset, tolerance + arrowGlowBlur(annotation) * 3 + 4);
    }
  }
  // The layers as the shadow is cast, where they reach farther than those
  // above: a graded counter's own layers.
  for (const ShadowCast& cast : annotationShadowCasts(annotation, lighting)) {
    outset = std::max(outset, cast.blur * 3 + std::hypot(cast.offset.x, cast.offset.y) + 4);
  }
  return grown(bounds, outset);
}

Rect paintedBounds(const Annotation& annotation, const CaptureSnapshot& snapshot, double scale) {
  const Rect visual = visualBounds(annotation, snapshot);
  if (visual.isNull()) return visual;
  if (!(scale > 0) || !std::isfinite(scale)) return annotationBounds(annotation, snapshot);
  const Rect own = grown(visual, ownOutset(annotation, visual));
  // How far a shadow or glow of `blur` pixels reaches, in points.
  const auto reach = [scale](double blur) { return GraphicsContext::shadowReach(blur) / scale; };
  Rect painted = own;
  if (isShape(annotation) && annotation.resolvedShapeGlow() > 0) {
    painted = painted.unionWith(grown(own, reach(shapeGlowBlur(annotation) * scale)));
  }
  if (annotation.tool == Tool::arrow && annotation.arrowGlow) {
    painted = painted.unionWith(grown(own, reach(arrowGlowBlur(annotation))));
  }
  // A spotlight's shadow is cast by its shape alone, not by the dimming.
  const Rect casting = annotation.tool == Tool::spotlight ? grown(visual, 4) : own;
  const ShadowLighting lighting = snapshot.composition.effectiveShadowLighting();
  for (const ShadowCast& cast : annotationShadowCasts(annotation, lighting)) {
    painted = painted.unionWith(
        grown(casting.offsetBy(cast.offset.x, cast.offset.y), reach(cast.blur * scale)));
  }
  return painted;
}

}  // namespace quillmark::CompositionRenderer
