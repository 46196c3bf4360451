/*
 * Paints the banner looks built from gradients, with paintBannerEffect choosing one painter by
 * style. The painters read a single BannerPaint and colour their areas through
 * drawDiagonalGradient over the box's whole rect, so the layers of a look share one gradient axis.
 * Neon and glass also share the glow passes, which run before their other layers because later
 * layers cover earlier ones. Where a layer is faded, the alpha is multiplied into the context's
 * inside a saved state, so a translucent banner stays translucent and the next layer starts from
 * the original alpha.
 */
#include "app/model/HolographicPalette.h"
#include "app/model/NeonBorderPalette.h"
#include "app/model/TextBannerGradient.h"
#include "app/render/AnnotationToolDrawing.h"
#include "app/render/BannerPainting.h"
#include "app/render/TextDrawing.h"
#include "platform/graphics/Gradient.h"
#include "platform/graphics/GraphicsContext.h"

#include <algorithm>
#include <array>
#include <vector>

namespace quillmark::CompositionRenderer {
namespace {

using Style = TextBannerStyle;

constexpr Ink holographicOutline{0.7, 0.64, 0.85, 0.4};
// Serves twice: as the glass fill and, without a custom border, as the colours of the glass glow.
constexpr std::array glassStops{Ink{1, 0.87, 0.98, 0.72}, Ink{0.79, 0.87, 1, 0.65},
                                Ink{0.8, 1, 1, 0.72}};
constexpr Ink glassOutline{1, 1, 1, 0.9};

// A gradient is painted through a clip area, so a line that should carry one is first turned into
// the area it would cover. With round joins the miter limit of 10 has no effect.
Path outlineOfStroke(const Path& path, double width) {
  return path.strokedOutline(width, LineCap::round, LineJoin::round, 10);
}

void paintGradientBorder(const BannerPaint& paint) {
  GraphicsContext& context = paint.context;
  const double width = 1.8 * paint.baseLineWidth;
  if (paint.customBorder) {
    strokeBannerPath(context, paint.outline, *paint.customBorder, width);
    return;
  }
  // Cap, join and miter limit come from the context, so the gradient band has the shape a plain
  // stroke under the current settings would have.
  const Path border = paint.outline.strokedOutline(width, context.lineCap(), context.lineJoin(),
                                                   context.miterLimit());
  if (border.isEmpty()) return;
  drawDiagonalGradient(context, border, makeGradient(colors(paint.banner.gradient)), paint.rect);
}

void paintGradientFill(const BannerPaint& paint) {
  // The gradient covers the full outline and would hide a colour the user has chosen.
  if (paint.customBackground) return;
  drawDiagonalGradient(paint.context, paint.outline, makeGradient(colors(paint.banner.gradient)),
                       paint.rect);
}

void drawHolographicLayers(const BannerPaint& paint, const std::optional<Ink>& tint) {
  GraphicsContext& context = paint.context;
  const Rect& r = paint.rect;
  const std::vector<Ink> palette = HolographicPalette::colors(tint);
  drawDiagonalGradient(context, paint.outline, makeGradient(palette), r);
  const Gradient sheen = sheenGradient();
  if (sheen.stops.empty()) return;
  context.saveGState();
  context.clip(paint.outline);
  // The sheen runs from the middle of the left edge to a point three quarters along the top: for a
  // 200 by 40 box at the origin, from (0, 20) to (150, 0). The clip set before it keeps the
  // extended ends inside the outline.
  context.drawLinearGradient(sheen, Point{r.minX(), r.midY()},
                             Point{r.minX() + 0.75 * r.width(), r.minY()}, GradientExtension::both);
  context.restoreGState();
}

void paintHolographic(const BannerPaint& paint) {
  GraphicsContext& context = paint.context;
  if (!paint.customBackground) {
    // A custom background with zero alpha skips palette and sheen, but the border below is still
    // stroked.
    drawHolographicLayers(paint, std::nullopt);
  } else if (paint.background.a > 0) {
    // The custom colour's alpha applies to the palette and sheen as one.
    context.saveGState();
    context.setAlpha(context.alpha() * paint.background.a);
    const double w0 = paint.baseLineWidth;
    context.beginTransparencyLayer(paint.rect.insetBy(-w0, -w0));
    drawHolographicLayers(paint, paint.background);
    context.endTransparencyLayer();
    context.restoreGState();
  }
  strokeBannerPath(context, paint.outline, paint.customBorder.value_or(holographicOutline),
                   0.55 * paint.baseLineWidth);
}

// Neon is tested first because its palette takes the custom border itself, set or not. For glass a
// custom border becomes two equal stops, a flat colour that can still go through the gradient
// drawing.
Gradient glowGradient(const BannerPaint& paint) {
  if (paint.banner.style == Style::neon) {
    return makeGradient(NeonBorderPalette::colors(paint.customBorder));
  }
  if (paint.customBorder) {
    const std::array<Ink, 2> stops{*paint.customBorder, *paint.customBorder};
    return makeGradient(stops);
  }
  return makeGradient(glassStops);
}

// Eight overlapping passes, widest and faintest first, so the glow is densest
// at the border and fades over 0.3 U on either side of it.
void drawGlowPasses(const BannerPaint& paint, const Gradient& glow) {
  GraphicsContext& context = paint.context;
  for (int j = 8; j >= 1; --j) {
    const double t = j / 8.0;
    context.saveGState();
    // Pass 8 has t = 1 and an alpha factor of 0.2 * 0.08 = 0.016; pass 1 has t = 0.125 and 0.9 *
    // 0.08 = 0.072. Each pass restores the state, otherwise these factors would multiply up from
    // pass to pass.
    context.setAlpha(context.alpha() * (1 - 0.8 * t) * 0.08);
    const Path band =
        outlineOfStroke(paint.outline, 2 * paint.baseLineWidth + 0.6 * paint.size * t);
    drawDiagonalGradient(context, band, glow, paint.rect);
    context.restoreGState();
  }
}

void paintGlass(const BannerPaint& paint) {
  GraphicsContext& context = paint.context;
  // The glow straddles the border, so it goes down first and its inner half shows through the
  // translucent glass fill.
  if (paint.banner.glow) drawGlowPasses(paint, glowGradient(paint));
  if (!paint.customBackground) {
    drawDiagonalGradient(context, paint.outline, makeGradient(glassStops), paint.rect);
  }
  strokeBannerPath(context, paint.outline, paint.customBorder.value_or(glassOutline),
                   0.75 * paint.baseLineWidth);
}

// The gradient band is laid down before the narrower core line, which then runs along its middle
// like the lit centre of a tube.
void drawTube(const BannerPaint& paint, const Path& path, double gradientWidth,
              const Gradient& glow, const Ink& core, double coreWidth) {
  GraphicsContext& context = paint.context;
  drawDiagonalGradient(context, outlineOfStroke(path, gradientWidth), glow, paint.rect);
  strokeBannerPath(context, path, core, coreWidth);
}

void paintNeon(const BannerPaint& paint) {
  const Gradient glow = glowGradient(paint);
  if (paint.banner.glow) drawGlowPasses(paint, glow);
  const double w0 = paint.baseLineWidth;
  drawTube(paint, paint.outline, 2.2 * w0, glow,
           NeonBorderPalette::coreInk(paint.customBorder, false), 0.6 * w0);
  const Rect inner = paint.rect.insetBy(0.14 * paint.size, 0.14 * paint.size);
  // A box small against its text size has no room for the second tube, and the look ends with the
  // outer one. The negated comparisons also catch widths and heights that are not numbers.
  if (inner.isNull() || !(inner.width() > 0) || !(inner.height() > 0)) return;
  // Half of either side caps the radius so that the corners cannot overlap: an inner box of 100 by
  // 30 at size 20 gives min(15, 50, 18) = 15, fully round ends.
  const double radius = std::min({inner.height() / 2, inner.width() / 2, 0.9 * paint.size});
  drawTube(paint, Path::roundedRect(inner, radius, radius), w0, glow,
           NeonBorderPalette::coreInk(paint.customBorder, true), 0.35 * w0);
}

}  // namespace

// A style without a painter here reaches the default and draws nothing, so callers need not sort
// styles beforehand.
void paintBannerEffect(const BannerPaint& paint) {
  switch (paint.banner.style) {
    case Style::gradientBorder:
      paintGradientBorder(paint);
      break;
    case Style::gradientFill:
      paintGradientFill(paint);
      break;
    case Style::holographic:
      paintHolographic(paint);
      break;
    case Style::neon:
      paintNeon(paint);
      break;
    case Style::glass:
      paintGlass(paint);
      break;
    default:
      break;
  }
}

}  // namespace quillmark::CompositionRenderer
