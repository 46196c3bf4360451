/*
 * Draws gallery samples by building a temporary text annotation, fitting its height to its text
 * and scaling the result into a card. One path sends the whole annotation through the regular
 * annotation drawing and centres it. The other draws box, symbol and text separately, so that the
 * box can be stretched over the entire card. Text, font and title must be set before the height is
 * fitted, and the fitted height before the scale is worked out.
 */
#include "app/render/BannerSampleDrawing.h"

#include "app/model/Annotation.h"
#include "app/model/DefaultTextFont.h"
#include "app/model/PresetChangeLists.h"
#include "app/model/TextBoxes.h"
#include "app/model/TextLayout.h"
#include "app/model/ToolStyleChange.h"
#include "app/render/AnnotationDrawing.h"
#include "app/render/BannerDrawing.h"
#include "app/render/BannerSymbolDrawing.h"
#include "platform/graphics/GraphicsContext.h"

#include <algorithm>
#include <cmath>

namespace quillmark::CompositionRenderer {

namespace {

QString sampleText(TextBannerStyle style) {
  switch (style) {
    case TextBannerStyle::comicBurst:
      return QStringLiteral("POP!");
    case TextBannerStyle::retroLetterpress:
      return QStringLiteral("NICE");
    case TextBannerStyle::markerNote:
      return QStringLiteral("Perfect for\npresentations");
    default:
      return QStringLiteral("Add a description.");
  }
}

// The height of the box follows the text.
void fitHeightToText(Annotation& annotation) {
  // Measures with the annotation's current text, font and width, so it has to run after the last
  // change to them. A measured height of 40.2 rounds up to 41 and gives a box 43 high.
  const double height = measuredTextSize(annotation).height;
  annotation.end.y = annotation.start.y + std::ceil(height) + 2;
}

// The scale that fits a box into the card; none when either has no usable size.
std::optional<double> fittingScale(const Rect& box, const Rect& card) {
  if (box.isEmpty() || card.isEmpty()) return std::nullopt;
  // The tighter direction decides: a box of 340 by 100 in a card of 170 by 100 gives min(0.5, 1) =
  // 0.5.
  const double k = std::min(card.width() / box.width(), card.height() / box.height());
  if (!std::isfinite(k) || !(k > 0)) return std::nullopt;
  return k;
}

}  // namespace

void drawBannerStyleSample(TextBannerStyle style, GraphicsContext& context, const Rect& card) {
  Annotation annotation(Tool::text, Point{90, 60}, Point{430, 240});
  annotation.textBanner = style;
  annotation.text = sampleText(style);
  annotation.fontSize =
      style == TextBannerStyle::comicBurst || style == TextBannerStyle::retroLetterpress ? 58 : 34;
  annotation.fontName = defaultTextFontName();
  annotation.color = Ink::defaultMarkup;
  // Applied after the plain font and colour, so whatever the style sets replaces those starting
  // values.
  const std::vector<ToolStyleChange> changes = styleChanges(style);
  annotation.apply(changes);
  if (style == TextBannerStyle::lockCard) annotation.bannerTitle = QStringLiteral("Sensitive info");
  fitHeightToText(annotation);

  const Rect bounds = textBoxBounds(annotation, 1);
  const std::optional<double> k = fittingScale(bounds, card);
  if (!k) return;
  context.saveGState();
  // The last transform acts first: the bounds move to the origin, are scaled, then centred. Bounds
  // of 340 by 100 at scale 0.5 in a 170 by 100 card at the origin are shifted by 85 - 85 = 0
  // across and 50 - 25 = 25 down.
  context.translateBy(card.midX() - bounds.width() * *k / 2,
                      card.midY() - bounds.height() * *k / 2);
  context.scaleBy(*k, *k);
  context.translateBy(-bounds.minX(), -bounds.minY());
  // The outline plain text carries on an image of density 1.
  drawAnnotation(annotation, AnnotationPieces::all, context, annotation.textOutlineWidth(1),
                 defaultShadowLighting);
  context.restoreGState();
}

void drawTitledBannerSample(TextBannerStyle style, GraphicsContext& context, const Rect& card) {
  Annotation annotation(Tool::text, Point{10, 10}, Point{143, 140});
  annotation.textBanner = style;
  annotation.text = QStringLiteral("Short supporting\nmessage goes here.");
  annotation.fontName = QStringLiteral("Helvetica");
  annotation.fontSize = 14;
  annotation.color = Ink::defaultMarkup;
  annotation.bannerTitle = QStringLiteral("Your title");
  fitHeightToText(annotation);

  const Rect box = bannerBoxRect(annotation);
  const std::optional<double> k = fittingScale(box, card);
  if (!k) return;
  context.saveGState();
  context.translateBy(card.minX(), card.minY());
  context.scaleBy(*k, *k);
  context.translateBy(-box.minX(), -box.minY());
  // The rect set below is the card's size divided by the scale, so scaling brings it back to the
  // full card. A 133 by 100 box in a 266 by 300 card has scale 2 and becomes 133 by 150.
  BannerBox banner;
  banner.style = style;
  banner.gradient = TextBannerGradient::spectrum;
  banner.shadow = true;
  banner.glow = true;
  // The box fills the whole card, from its top-left corner.
  banner.rect = Rect(box.minX(), box.minY(), card.width() / *k, card.height() / *k);
  // Has to equal the annotation's font size, since the box is proportioned by this number and the
  // text by that one.
  banner.size = 14;
  banner.lineScale = 1;
  drawBanner(banner, context);
  // Symbol and text take their places from the annotation, not from the stretched box, so extra
  // card space stays at the right or bottom. They follow the box because it would cover them.
  drawBannerSymbol(annotation, context);
  drawBannerTitleText(annotation, context);
  context.restoreGState();
}

}  // namespace quillmark::CompositionRenderer
