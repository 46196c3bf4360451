#pragma once

// Laid-out text with its outline, underline and gradient fill; the text
// annotation's drawing order.

#include "app/model/Ink.h"
#include "app/model/TextAlignment.h"
#include "app/model/TextBannerGradient.h"
#include "platform/graphics/Color.h"

#include <functional>
#include <optional>
#include <span>

class QString;

namespace quillmark {

class GraphicsContext;
struct Annotation;
struct FontFace;
struct Gradient;
struct Rect;

namespace CompositionRenderer {

enum class AnnotationPass : int;

// One run of text laid out in rect (user space, y down). Without a face the
// face named fontName is used (the system face when there is none). With an
// outline above 0 the glyphs and underlines get a contrasting rim reaching
// `outline` beyond their edges: strokeColour, else black for white text and
// white for any other colour. Leaves the graphics state as it found it.
void drawText(const QString& text, const QString& fontName, const Color& colour,
              const FontFace* face, bool underline, TextAlignment alignment, double fontSize,
              const Rect& rect, double outline, std::optional<TextBannerGradient> gradient,
              const std::optional<Ink>& tint, const std::optional<Color>& strokeColour,
              GraphicsContext& context);

// Applies the gradient fill of drawText to whatever `draw` paints inside rect
// (grown by 4). `flipped` tells whether the context's y axis points down.
void drawTextGradient(std::optional<TextBannerGradient> gradient, const std::optional<Ink>& tint,
                      bool flipped, GraphicsContext& context, const Rect& rect,
                      const std::function<void(GraphicsContext&)>& draw);

// An sRGB gradient of the colours in order, evenly spaced.
Gradient makeGradient(std::span<const Ink> colours);
// Five white stops fading in and out, for the banner boxes' sheen.
Gradient sheenGradient();

// A text annotation's content: rotation, backdrop or banner box, then the
// text. `outlineWidth` is the contrasting outline of plain text, in points;
// the glows of the banner box are drawn only in the final pass.
void drawTextAnnotation(const Annotation& annotation, AnnotationPass pass, GraphicsContext& context,
                        double outlineWidth);

}  // namespace CompositionRenderer
}  // namespace quillmark
