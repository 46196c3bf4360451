#include "app/render/TextDrawing.h"

#include "app/model/Annotation.h"
#include "app/model/ParagraphStyle.h"
#include "app/model/TextBoxes.h"
#include "app/model/TextLayout.h"
#include "app/render/AnnotationToolDrawing.h"
#include "app/render/BannerDrawing.h"
#include "app/render/BannerSymbolDrawing.h"
#include "app/render/OutlinedTextDrawing.h"
#include "platform/graphics/Gradient.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Path.h"
#include "platform/text/FontRegistry.h"
#include "platform/text/TextAttributes.h"
#include "platform/text/TextFrame.h"

#include <QPainterPath>
#include <QString>

#include <algorithm>
#include <string>
#include <vector>

namespace quillmark::CompositionRenderer {

namespace {

constexpr Color blueVioletGlow{0.3, 0.42, 0.96, 1};

Ink inkOf(const Color& colour) {
  return Ink{colour.r, colour.g, colour.b, colour.a};
}

std::optional<FontFace> faceNamed(const QString& fontName) {
  if (std::optional<FontFace> face = FontRegistry::face(fontName)) return face;
  return FontRegistry::systemFace();
}

TextAttributes drawingAttributes(const std::optional<FontFace>& face, const Color& colour,
                                 bool underline, TextAlignment alignment, double fontSize) {
  TextAttributes attributes;
  attributes.face = face;
  attributes.fontSize = fontSize;
  attributes.alignment = static_cast<TextLayoutAlignment>(static_cast<int>(alignment));
  const std::string family = face ? face->family.toStdString() : std::string();
  const ParagraphStyle paragraph = paragraphStyle(alignment, family, fontSize);
  attributes.lineSpacing = TextLineSpacing{
      paragraph.lineHeightMultiple, paragraph.minimumLineHeight, paragraph.maximumLineHeight};
  attributes.underline = underline;
  attributes.foreground = TextColor{colour.r, colour.g, colour.b, colour.a};
  return attributes;
}

// The glyphs, and the underlines when the frame is underlined, in one colour.
void paintFrame(GraphicsContext& context, const TextFrame& frame, const QPainterPath& glyphs,
                const Color& colour) {
  context.setFillColor(colour);
  if (!glyphs.isEmpty()) context.fillPath(glyphs);
  if (frame.attributes().underline) {
    const std::vector<Rect> underlines = frame.underlineRects();
    context.fill(underlines);
  }
}

// Paints what `draw` leaves, inside box grown by 4, with the gradient running
// left to right across box; a blue-violet gradient without a tint gets a soft
// light at the visual top left of box.
void paintGradient(GraphicsContext& context, TextBannerGradient gradient,
                   const std::optional<Ink>& tint, const Rect& box, bool flipped,
                   const std::function<void(GraphicsContext&)>& draw) {
  const Rect layer = box.insetBy(-4, -4);
  context.saveGState();
  context.clipToRect(layer);
  context.beginTransparencyLayer(layer);
  draw(context);
  context.setBlendMode(BlendMode::sourceIn);
  const std::vector<Ink> stops = colors(gradient, tint);
  context.drawLinearGradient(makeGradient(stops), Point{box.minX(), box.midY()},
                             Point{box.maxX(), box.midY()}, GradientExtension::both);
  if (gradient == TextBannerGradient::blueViolet && !tint && !box.isEmpty()) {
    context.setBlendMode(BlendMode::sourceAtop);
    context.saveGState();
    if (flipped) {
      context.translateBy(box.minX(), box.minY());
      context.scaleBy(0.5 * box.width(), 1.5 * box.height());
    } else {
      context.translateBy(box.minX(), box.maxY());
      context.scaleBy(0.5 * box.width(), -1.5 * box.height());
    }
    const Color glow[] = {blueVioletGlow, blueVioletGlow.withAlpha(0)};
    context.drawRadialGradient(Gradient::evenlySpaced(glow), Point{0, 0}, 0, Point{0, 0}, 1,
                               GradientExtension::none);
    context.restoreGState();
  }
  context.endTransparencyLayer();
  context.restoreGState();
}

}  // namespace

void drawText(const QString& text, const QString& fontName, const Color& colour,
              const FontFace* face, bool underline, TextAlignment alignment, double fontSize,
              const Rect& rect, double outline, std::optional<TextBannerGradient> gradient,
              const std::optional<Ink>& tint, const std::optional<Color>& strokeColour,
              GraphicsContext& context) {
  if (rect.isNull()) return;
  context.saveGState();
  // Frame coordinates: origin at the rect's lower left, y up.
  context.translateBy(rect.minX(), rect.maxY());
  context.scaleBy(1, -1);
  context.setLineJoin(LineJoin::round);

  const std::optional<FontFace> textFace =
      face ? std::optional<FontFace>(*face) : faceNamed(fontName);
  const TextAttributes attributes =
      drawingAttributes(textFace, colour, underline, alignment, fontSize);
  const std::shared_ptr<const TextFrame> frame = cachedTextFrame(text, attributes, rect.size);
  const QPainterPath glyphs = frame->glyphPath();

  const Color contrast =
      strokeColour ? *strokeColour : drawingColor(inkOf(colour).contrastingInk());
  const bool outlined = outline > 0;
  if (outlined && underline) {
    context.setFillColor(contrast);
    for (const Rect& underlineRect : frame->underlineRects()) {
      context.fillPath(
          Path::roundedRect(underlineRect.insetBy(-outline, -outline), outline, outline));
    }
  }
  // The stroke reaches `outline` beyond the glyph edges; the fill then covers
  // its inner half, so the glyphs keep their weight.
  if (outlined && !glyphs.isEmpty()) {
    context.setStrokeColor(contrast);
    context.setLineWidth(2 * outline);
    context.strokePath(glyphs);
  }

  if (!gradient) {
    paintFrame(context, *frame, glyphs, colour);
  } else {
    Rect box = frame->glyphBounds();
    if (box.isNull()) box = Rect(0, 0, rect.width(), rect.height());
    paintGradient(context, *gradient, tint, box, false,
                  [&](GraphicsContext& target) { paintFrame(target, *frame, glyphs, colour); });
  }
  context.restoreGState();
}

void drawTextGradient(std::optional<TextBannerGradient> gradient, const std::optional<Ink>& tint,
                      bool flipped, GraphicsContext& context, const Rect& rect,
                      const std::function<void(GraphicsContext&)>& draw) {
  if (!gradient || rect.isNull()) {
    draw(context);
    return;
  }
  paintGradient(context, *gradient, tint, rect, flipped, draw);
}

Gradient makeGradient(std::span<const Ink> colours) {
  std::vector<Color> stops;
  stops.reserve(colours.size());
  for (const Ink& ink : colours) stops.push_back(drawingColor(ink));
  return Gradient::evenlySpaced(stops);
}

Gradient sheenGradient() {
  const Ink stops[] = {
      {1, 1, 1, 0}, {1, 1, 1, 0.55}, {1, 1, 1, 0.08}, {1, 1, 1, 0.45}, {1, 1, 1, 0}};
  return makeGradient(stops);
}

void drawTextAnnotation(const Annotation& annotation, AnnotationPass pass, GraphicsContext& context,
                        double outlineWidth) {
  const TextBannerStyle style = annotation.resolvedTextBanner();
  const double fontSize = annotation.fontSize;
  context.saveGState();
  if (annotation.resolvedTextRotation() != 0) {
    context.concatenate(textRotationTransform(annotation));
  }

  // The same box the in-place editor shows; only the final pass glows.
  drawBannerBehindEditor(annotation,
                         pass == AnnotationPass::final ? BannerEffects::glow : BannerEffects::none,
                         context, 1);

  if (usesIllustratedText(style)) {
    drawOutlinedText(annotation, context);
  } else if (hasTitle(style)) {
    drawBannerTitleText(annotation, context);
  } else {
    const std::optional<FontFace> face = annotation.textFace();
    const std::optional<TextBannerGradient> gradient = annotation.resolvedBannerGradient();
    std::optional<Color> stroke;
    if (style == TextBannerStyle::gradientText) stroke = drawingColor(annotation.bannerBorderInk());
    drawText(annotation.text, annotation.fontName, drawingColor(annotation.bannerTextInk()),
             face ? &*face : nullptr, annotation.underline, annotation.textAlignment, fontSize,
             textContainerRect(annotation), outlineWidth, gradient, annotation.textGradientTint(),
             stroke, context);
  }
  context.restoreGState();
}

}  // namespace quillmark::CompositionRenderer
