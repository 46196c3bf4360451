#include "app/render/AnnotationBounds.h"

#include "app/model/AnnotationInteraction.h"
#include "app/model/CaptureSnapshot.h"
#include "app/model/ShadowLighting.h"
#include "app/model/ShapePaths.h"
#include "app/render/AnnotationToolDrawing.h"
#include "app/render/HandDrawnBorder.h"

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
  if (!isShape(annotation) || !(annotation.shapeColor.a > 0) ||
      annotation.resolvedShapeBorderStyle() != ShapeBorderStyle::handDrawn) {
    return bounds;
  }
  const auto artwork = handDrawnArtwork(annotation);
  const Rect box = annotation.bounds();
  for (const Path* path : {&artwork->primary, &artwork->secondary}) {
    if (path->isEmpty()) continue;
    const Rect moved = path->boundingBox().offsetBy(box.minX(), box.minY());
    bounds = bounds.isNull() ? moved : bounds.unionWith(moved);
  }
  return bounds;
}

double glowOutset(const Annotation& annotation) {
  return annotation.resolvedShapeGlow() > 0
             ? std::max(1.2 * annotation.scaledShapeWidth(), 10.0) * 3 + 4
             : 4;
}

bool cartoonArrow(const Annotation& annotation) {
  return annotation.tool == Tool::arrow && (annotation.arrowPreset == ArrowPreset::cartoon ||
                                            annotation.arrowPreset == ArrowPreset::marker);
}

Rect grown(const Rect& rect, double outset) {
  if (rect.isNull()) return rect;
  return std::isfinite(outset) ? rect.insetBy(-outset, -outset) : rect;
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
  Rect bounds = withArtwork(
      annotation, AnnotationInteraction::visualBounds(annotation, tolerance, snapshot.density));
  if (bounds.isNull()) return bounds;
  double outset = isShape(annotation) ? glowOutset(annotation) : 4;
  if (annotation.tool == Tool::freehand) outset = std::max(outset, freehandGlowOutset(annotation));
  const ShadowLighting lighting = snapshot.composition.effectiveShadowLighting();
  const double elevation = ShadowLighting::clampedElevation(lighting.elevation);
  outset =
      std::max(outset, shadowReach(annotation.renderedShadow().layers(cartoonArrow(annotation)),
                                   lighting.elevation));
  switch (annotation.tool) {
    case Tool::arrow: {
      const double h = std::min(annotation.effectiveShadow().resolvedIntensity() / 3, 1.0);
      const std::vector<AnnotationShadow::Layer> layers =
          curvedArrowShadowLayers(annotation, lighting)
              .value_or(std::vector<AnnotationShadow::Layer>{{3, 2, 0}, {28, 15, 0}});
      for (const AnnotationShadow::Layer& layer : layers) {
        outset = std::max(outset, (1.25 * h + 0.75) * layer.blur * 3 +
                                      (3.6 * h + 0.4) * layer.distance * elevation + 4);
      }
      if (annotation.arrowGlow) {
        outset = std::max(outset,
                          tolerance + std::max(1.2 * annotation.scaledArrowWidth(), 10.0) * 3 + 4);
      }
      break;
    }
    case Tool::text:
      outset = std::max(outset, 2 * annotation.fontSize + 4);
      break;
    case Tool::spotlight:
      outset = std::max(outset, std::max(bounds.width(), bounds.height()));
      break;
    default:
      break;
  }
  return grown(bounds, outset);
}

}  // namespace quillmark::CompositionRenderer
