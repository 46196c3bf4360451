#pragma once

// The text of the illustrated banners as one path of glyph outlines, painted
// like a print: extrusion, face, texture and, for the letterpress, rim and ink
// line.

#include "platform/geometry/Point.h"
#include "platform/graphics/Path.h"

#include <memory>
#include <vector>

namespace quillmark {

class GraphicsContext;
struct Annotation;
struct Rect;

namespace CompositionRenderer {

struct IllustratedPathBox;

// The glyph path of a text annotation, from the cache or newly built.
std::shared_ptr<const IllustratedPathBox> illustratedTextPath(const Annotation& annotation);
// The glyph path translated to the origin of the text container rect.
Path illustratedTextOutline(const Annotation& annotation);
// Draws nothing unless the annotation's resolved banner style uses
// illustrated text. Leaves the graphics state as it found it.
void drawOutlinedText(const Annotation& annotation, GraphicsContext& context);
// The glyphs that have no outline (colour emoji), drawn as ordinary glyphs.
void drawGlyphFallbacks(const IllustratedPathBox& box, GraphicsContext& context,
                        const Rect& containerRect);

}  // namespace CompositionRenderer
}  // namespace quillmark
