#pragma once

// One annotation of any tool: its shadow, a shape's glow and the annotation
// itself, in image points on a flipped context.

#include <optional>
#include <string>
#include <string_view>

namespace quillmark {

class GraphicsContext;
struct Annotation;
struct ShadowLighting;

enum class AnnotationPieces : int {
  // Shadow, glow and content.
  all = 0,
  // The shadow alone (under a text annotation being edited).
  shadowOnly = 1,
};

namespace CompositionRenderer {

struct ArrowPaths;
enum class AnnotationPass : int;

// `outlineWidth` is the extra outline around the annotation, in points.
// Rectangles, circles and freehand strokes below full opacity fade as one
// piece, shadow and glow included.
void drawAnnotation(const Annotation& annotation, AnnotationPieces pieces, GraphicsContext& context,
                    double outlineWidth, const ShadowLighting& lighting);

// The annotation itself, without shadow or glow. `arrowOutlines` (arrows
// only) spares building the arrow path again.
void drawAnnotationContent(const Annotation& annotation, const ArrowPaths* arrowOutlines,
                           AnnotationPass pass, GraphicsContext& context, double outlineWidth);

// The base key of the annotation's cached layers while preview artwork is
// on: the Base64 of its sorted JSON moved to the origin, then the suffix.
// None otherwise, or when the annotation cannot be encoded.
std::optional<std::string> previewAnnotationKey(const Annotation& annotation,
                                                std::string_view suffix);
// Puts the thread's preview-annotation entry back (removes it for none).
void restorePreviewAnnotation(const std::optional<std::string>& saved);

}  // namespace CompositionRenderer
}  // namespace quillmark
