#pragma once

// The box behind a banner's text: the outline of the style, its fill, stroke,
// drop shadow, glow and decorations. Text, title line and symbol are drawn
// afterwards by the text drawing.

#include "app/model/Ink.h"
#include "app/model/TextBannerGradient.h"
#include "app/model/TextBannerStyle.h"
#include "platform/geometry/Rect.h"

#include <optional>
#include <span>
#include <vector>

namespace quillmark {

class GraphicsContext;
class Path;

namespace CompositionRenderer {

// What one banner box is drawn from. `rect` is in the context's user space,
// whose y axis points down; `size` is the banner's text size in points.
struct BannerBox {
  TextBannerStyle style = TextBannerStyle::none;
  // The gradient of gradientBorder and gradientFill.
  TextBannerGradient gradient = TextBannerGradient::spectrum;
  // Draws the drop shadow of the shadowed styles.
  bool shadow = false;
  // Draws the glows of glow, lockCard, neon and glass.
  bool glow = false;
  // Nothing stands for the style's default.
  std::optional<Ink> background;
  std::optional<Ink> border;
  // The text colour; only the comic burst uses it.
  std::optional<Ink> text;
  // The word rectangles of a marker note.
  std::optional<std::vector<Rect>> markRects;
  Rect rect = Rect::null();
  double size = 0;
  // Scales the dashed ring of pink: 1 on the canvas, 0.5 in gallery cards.
  double lineScale = 1;
  // The brush swoosh under a marker note.
  std::optional<Rect> swoosh;
};

// Draws nothing for styles without a backdrop, for an empty rect or for a size
// that is not a finite, non-negative number. Every alpha a look sets is taken
// relative to the context's, so a banner drawn translucent stays translucent
// throughout. Leaves the graphics state as it found it.
void drawBanner(const BannerBox& banner, GraphicsContext& context);

// The box outline of a style (bracket and underline draw their own paths).
Path bannerBoxPath(TextBannerStyle style, const Rect& rect, double size);

// The marker strokes over the word rectangles; empty for an empty list.
Path markerStrokesPath(std::span<const Rect> rectangles, double size);

}  // namespace CompositionRenderer
}  // namespace quillmark
