/*
 * Paints the marker note, the lock card and the title cards from a BannerPaint whose rectangle,
 * text size, outline, inks and device scale paintBanner has already set. Nearly all measures are
 * multiples of the text size, capped by the box so that small boxes keep their shape.
 * markerStrokesPath is also the source of the marker note's outline, so the painter here only
 * fills what that function built. Later paint covers earlier paint, so the order of the calls in
 * each painter matters.
 */
#include "app/render/AnnotationToolDrawing.h"
#include "app/render/BannerDrawing.h"
#include "app/render/BannerPainting.h"
#include "platform/graphics/GraphicsContext.h"

#include <algorithm>
#include <cmath>

namespace quillmark::CompositionRenderer {
namespace {

using Style = TextBannerStyle;

constexpr Ink infoBar{0, 0.48, 1, 1};
constexpr double classicCornerAlpha = 0.055;

bool isFiniteRect(const Rect& rect) {
  return std::isfinite(rect.origin.x) && std::isfinite(rect.origin.y) &&
         std::isfinite(rect.size.width) && std::isfinite(rect.size.height);
}

void addBar(Path& path, const Rect& bar, double radius) {
  path.addRoundedRect(bar, std::min(bar.width() / 2, radius), std::min(bar.height() / 2, radius));
}

// The insets take at most 0.38 of the width together, so the 1.0 floor matters only for boxes
// under about 1.6 wide. With u = 20 and a width of 200, b is 17 and a is 3.2, leaving a swoosh
// 179.8 wide and 3 high.
Rect defaultSwoosh(const Rect& r, double u) {
  const double a = std::min(0.16 * u, 0.16 * r.width());
  const double b = std::min(0.85 * u, 0.22 * r.width());
  return Rect{r.minX() + b, r.maxY() - 0.3 * u, std::max(r.width() - b - a, 1.0), 0.15 * u};
}

// Thin at the left end, thick at the right, rising toward the right, with
// rounded ends.
Path swooshPath(const Rect& r, double u) {
  // Here t and s are half thicknesses: a height of 3 gives 0.96 and 1.5, so the stroke grows from
  // 1.92 to 3.
  const double t = std::max(0.32 * r.height(), 0.25);
  const double s = std::max(0.5 * r.height(), 0.25);
  const double y1 = r.midY() - 0.065 * u;
  Path path;
  path.moveTo({r.minX(), r.midY() - t});
  path.addCurveTo({r.minX() + 0.32 * r.width(), r.midY() - t - 0.025 * u},
                  {r.minX() + 0.74 * r.width(), y1 - s + 0.01 * u}, {r.maxX(), y1 - s});
  // A cubic whose two control points lie 1.34 s out bulges three quarters of that, about s, which
  // makes a nearly semicircular end just outside the rectangle.
  path.addCurveTo({r.maxX() + 1.34 * s, y1 - s}, {r.maxX() + 1.34 * s, y1 + s}, {r.maxX(), y1 + s});
  path.addCurveTo({r.minX() + 0.72 * r.width(), y1 + s + 0.01 * u},
                  {r.minX() + 0.3 * r.width(), r.midY() + t - 0.025 * u}, {r.minX(), r.midY() + t});
  path.addCurveTo({r.minX() - 1.34 * t, r.midY() + t}, {r.minX() - 1.34 * t, r.midY() - t},
                  {r.minX(), r.midY() - t});
  path.closeSubpath();
  return path;
}

Path classicCorner(const Rect& r, double u) {
  // Three caps keep the patch in the corner: a 200 × 40 box with u = 20 gives min(40, 32, 10) =
  // 10. Only its inner corner is rounded; the caller's clip trims the outer one.
  const double v = std::min({0.2 * r.width(), 1.6 * u, 0.25 * r.height()});
  Path path;
  path.moveTo({r.maxX() - v, r.minY()});
  path.addLineTo({r.maxX(), r.minY()});
  path.addLineTo({r.maxX(), r.minY() + v});
  path.addLineTo({r.maxX() - 0.35 * v, r.minY() + v});
  path.addQuadCurveTo({r.maxX() - v, r.minY() + v}, {r.maxX() - v, r.minY() + 0.35 * v});
  path.closeSubpath();
  return path;
}

}  // namespace

// Each line becomes two bars of 0.57 of its height, the lower starting at 0.43, so they overlap by
// 0.14 and end exactly at the line's bottom. The indented bar alternates from line to line, which
// gives the ragged left edge.
Path markerStrokesPath(std::span<const Rect> rectangles, double size) {
  const double shift = 0.045 * size;
  const double radius = 0.26 * size;
  Path path;
  std::size_t index = 0;
  for (const Rect& given : rectangles) {
    // The index advances before the skip, so an unusable rectangle still counts in the
    // alternation.
    const bool even = index++ % 2 == 0;
    if (given.isNull() || !isFiniteRect(given)) continue;
    const Rect line = given.standardized();
    const double barHeight = 0.57 * line.height();
    const double upperShift = even ? shift : 0;
    const double lowerShift = even ? 0 : shift;
    addBar(path,
           Rect{line.minX() + upperShift, line.minY(), std::max(line.width() - upperShift, 0.001),
                barHeight},
           radius);
    addBar(path,
           Rect{line.minX() + lowerShift, line.minY() + 0.43 * line.height(),
                std::max(line.width() - lowerShift, 0.001), barHeight},
           radius);
  }
  return path;
}

void paintMarkerNote(const BannerPaint& paint) {
  fillBannerPath(paint.context, paint.outline, paint.background);
  const std::optional<Rect>& given = paint.banner.swoosh;
  const Rect swoosh = given && !given->isNull() && isFiniteRect(*given)
                          ? given->standardized()
                          : defaultSwoosh(paint.rect, paint.size);
  fillBannerPath(paint.context, swooshPath(swoosh, paint.size), paint.accent);
}

void paintLockCard(const BannerPaint& paint) {
  GraphicsContext& context = paint.context;
  const double u = paint.size;
  // The radius 0.66 u is the card's largest corner, 0.42 u, plus the 0.24 u outset, so ring and
  // card corners are then concentric.
  const Path ring = Path::roundedRect(paint.rect.insetBy(-0.24 * u, -0.24 * u), 0.66 * u, 0.66 * u);
  if (paint.accent.a > 0) {
    context.saveGState();
    // The accent's alpha applies to the layer as a whole. The strokes inside are opaque, so their
    // overlaps do not build up.
    context.setAlpha(context.alpha() * paint.accent.a);
    // Large enough that the ring's glow is not cut off.
    context.beginTransparencyLayer(paint.rect.insetBy(-1.2 * u, -1.2 * u));
    // Round caps lengthen each dash by the line width: at 0.13 u, the widest stroke, the 0.23 u
    // gap still shows 0.1 u.
    const double dashes[] = {0.38 * u, 0.23 * u};
    context.setLineCap(LineCap::round);
    context.setLineDash(0, dashes);
    if (paint.banner.glow) {
      // Blurs are device lengths, so they follow the context's scale as the
      // ring does.
      const Color glow = drawingColor(paint.accent).withAlpha(1);
      const Ink solid{paint.accent.r, paint.accent.g, paint.accent.b, 1};
      context.setShadow(Size{0, 0}, 0.23 * u * paint.deviceScale, glow);
      strokeBannerPath(context, ring, solid, paint.strokeWidth(0.13 * u));
      context.setShadow(Size{0, 0}, 0.07 * u * paint.deviceScale, glow);
      strokeBannerPath(context, ring, solid, paint.strokeWidth(0.11 * u));
    }
    // The white core must cast no glow, and being narrower it leaves a coloured rim.
    context.clearShadow();
    strokeBannerPath(context, ring, Ink::white, paint.strokeWidth(0.075 * u));
    context.endTransparencyLayer();
    context.restoreGState();
  }
  fillBannerPath(context, paint.outline, paint.background);
}

void paintTitleCard(const BannerPaint& paint) {
  GraphicsContext& context = paint.context;
  const Style style = paint.banner.style;
  const Rect& r = paint.rect;
  fillBannerPath(context, paint.outline, paint.background);
  // Stroked before the clip is set, or the outer half of the line would be cut away.
  strokeBannerPath(context, paint.outline, paint.accent, std::max(0.025 * paint.size, 0.6));
  context.saveGState();
  context.clip(paint.outline);
  if (style == Style::titleInfo) {
    context.setFillColor(drawingColor(paint.customBorder.value_or(infoBar)));
    context.fill(Rect{r.minX(), r.minY(), 0.22 * paint.size, r.height()});
  } else if (style == Style::titleClassic) {
    const Ink corner = defaultAccentInk(Style::titleClassic);
    fillBannerPath(context, classicCorner(r, paint.size),
                   Ink{corner.r, corner.g, corner.b, classicCornerAlpha});
  }
  context.restoreGState();
}

}  // namespace quillmark::CompositionRenderer
