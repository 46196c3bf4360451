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

class QFont;
class QString;

namespace quillmark {

class GraphicsContext;
struct Annotation;
struct Gradient;
struct Rect;

namespace CompositionRenderer {

// One run of text laid out in rect (user space, y down). Without a font one
// is made from fontName at fontSize. Leaves the graphics state as it found it.
void drawText(const QString& text, const QString& fontName, const Color& colour,
              const QFont* font, bool underline, TextAlignment alignment, double fontSize,
              const Rect& rect, double outline, std::optional<TextBannerGradient> gradient,
              const std::optional<Ink>& tint, const std::optional<Color>& strokeColour,
              GraphicsContext& context);

// Applies the gradient fill of drawText to whatever `draw` paints. `flipped`
// tells whether the context's y axis points down.
void drawTextGradient(std::optional<TextBannerGradient> gradient, const std::optional<Ink>& tint,
                      bool flipped, GraphicsContext& context, const Rect& rect,
                      const std::function<void(GraphicsContext&)>& draw);

// An sRGB gradient of the colours in order, evenly spaced.
Gradient makeGradient(std::span<const Ink> colours);
Gradient sheenGradient();

// A text annotation's content: rotation, backdrop or banner box, then the text.
void drawTextAnnotation(const Annotation& annotation, GraphicsContext& context);

}  // namespace CompositionRenderer
}  // namespace quillmark
