#pragma once

// The per-tool drawing behind drawAnnotation, and the layer geometry the
// tools share. Everything is in image points on a flipped context.

#include "app/model/AnnotationShadow.h"
#include "app/model/Ink.h"
#include "app/render/AnnotationBounds.h"
#include "platform/geometry/Point.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/GraphicsContext.h"

#include <optional>
#include <vector>

class QPainterPath;

namespace quillmark {

class GraphicsContext;
struct Annotation;
struct Rect;
struct ShadowLighting;

namespace CompositionRenderer {

struct ArrowPaths;

// Whether content is the visible drawing or the silhouette that casts a shadow.
enum class AnnotationPass : int {
  final = 0,
  shadowSilhouette = 1,
};

inline Color drawingColor(const Ink& ink) {
  return Color{ink.r, ink.g, ink.b, ink.a};
}
// A Qt path's bounds as a geometry rectangle; null for an empty path.
Rect pathBounds(const QPainterPath& path);

// The arrow with its glow, sticker ring, border, body and tail fade. Without
// outlines the arrow path is built here. `borderWidth` is in points.
void drawArrow(const Annotation& annotation, const ArrowPaths* outlines, GraphicsContext& context,
               double borderWidth);
// Fill and border of a rectangle or circle, and the glow around it.
void drawShape(const Annotation& annotation, GraphicsContext& context);
// The glow drawn ahead, before what goes under it, to be put in later by
// drawShapeGlow; none where there is no glow or the preview's cache keeps it.
GraphicsContext::DrawnLayer drawShapeGlowAhead(const Annotation& annotation,
                                               GraphicsContext& context,
                                               const ShadowLighting& lighting);
void drawShapeGlow(const Annotation& annotation, GraphicsContext& context,
                   const ShadowLighting& lighting, const GraphicsContext::DrawnLayer& ahead = {});
// The badge in its rotation, with the sticker rim; drawCounter paints the
// badge and number on a context already turned by counterTransform.
void drawCounterContent(const Annotation& annotation, GraphicsContext& context);
void drawCounter(const Annotation& annotation, GraphicsContext& context);
void drawFreehand(const Annotation& annotation, AnnotationPass pass, GraphicsContext& context);
// The drop shadow layers of any tool (none for highlights and redactions).
void drawAnnotationShadow(const Annotation& annotation, const ArrowPaths* arrowOutlines,
                          GraphicsContext& context, double outlineWidth,
                          const ShadowLighting& lighting);

// Where each of an annotation's shadow layers falls, in points: its offset
// from what casts it and its blur (before the context's scale). None where
// the annotation casts no shadow.
struct ShadowCast {
  Point offset;
  double blur = 0;
};
std::vector<ShadowCast> annotationShadowCasts(const Annotation& annotation,
                                              const ShadowLighting& lighting);
// The blur of the wider of a glowing rectangle's or circle's two glows,
// in points (before the context's scale).
double shapeGlowBlur(const Annotation& annotation);
// The blur of the wider of an arrow's two glows, in pixels.
double arrowGlowBlur(const Annotation& annotation);

// The drop shadow layers of a curved arrow, shaped by the light; none for
// other arrows, which use the default arrow layers.
std::optional<std::vector<AnnotationShadow::Layer>> curvedArrowShadowLayers(
    const Annotation& annotation, const ShadowLighting& lighting);

}  // namespace CompositionRenderer
}  // namespace quillmark
