#include "app/render/TextDrawing.h"

#include "app/model/Annotation.h"
#include "app/render/AnnotationToolDrawing.h"
#include "platform/graphics/Gradient.h"
#include "platform/graphics/GraphicsContext.h"

#include <QString>

#include <vector>

namespace quillmark::CompositionRenderer {

void drawText(const QString&, const QString&, const Color&, const QFont*, bool, TextAlignment,
              double, const Rect&, double, std::optional<TextBannerGradient>,
              const std::optional<Ink>&, const std::optional<Color>&, GraphicsContext&) {}

void drawTextGradient(std::optional<TextBannerGradient>, const std::optional<Ink>&, bool,
                      GraphicsContext& context, const Rect&,
                      const std::function<void(GraphicsContext&)>& draw) {
  draw(context);
}

Gradient makeGradient(std::span<const Ink> colours) {
  std::vector<Color> stops;
  stops.reserve(colours.size());
  for (const Ink& ink : colours) stops.push_back(drawingColor(ink));
  return Gradient::evenlySpaced(stops);
}

Gradient sheenGradient() { return makeGradient({}); }

void drawTextAnnotation(const Annotation&, GraphicsContext&) {}

}  // namespace quillmark::CompositionRenderer
