/*
 * Draws the box behind a banner's text and builds the outline of that box for each style.
 * drawBanner rejects unusable input and saves the graphics state; paintBanner then resolves sizes
 * and inks into one BannerPaint, which the painters share, and picks the path for the style.
 * Illustrated, bracket and underline styles leave early, before the outline is set, so their
 * painters must not read it. The remaining styles go to the card painters or to
 * paintStandardSequence, which layers shadow, fill, decoration, border and ornaments from back to
 * front.
 */
#include "app/render/BannerDrawing.h"

#include "app/model/AnnotationColorPreset.h"
#include "app/model/AnnotationShadow.h"
#include "app/model/ShadowLighting.h"
#include "app/render/AnnotationToolDrawing.h"
#include "app/render/BannerPainting.h"
#include "app/render/IllustratedBannerDrawing.h"
#include "platform/geometry/AffineTransform.h"
#include "platform/graphics/Gradient.h"
#include "platform/graphics/GraphicsContext.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace quillmark::CompositionRenderer {

double BannerPaint::strokeWidth(double width) const {
  return width > 0 ? width : baseLineWidth;
}

void fillBannerPath(GraphicsContext& context, const Path& path, const Ink& ink) {
  context.setFillColor(drawingColor(ink));
  context.fillPath(path);
}

void strokeBannerPath(GraphicsContext& context, const Path& path, const Ink& ink, double width) {
  context.setStrokeColor(drawingColor(ink));
  context.setLineWidth(width);
  context.strokePath(path);
}

// Extending the gradient both ways also colours parts of the clip that lie outside the rectangle.
// A gradient without stops returns before the state is touched.
void drawDiagonalGradient(GraphicsContext& context, const Path& clip, const Gradient& gradient,
                          const Rect& rect) {
  if (gradient.stops.empty()) return;
  context.saveGState();
  context.clip(clip);
  context.drawLinearGradient(gradient, Point{rect.minX(), rect.minY()},
                             Point{rect.maxX(), rect.maxY()}, GradientExtension::both);
  context.restoreGState();
}

namespace {

using Style = TextBannerStyle;

bool isFiniteRect(const Rect& rect) {
  return std::isfinite(rect.origin.x) && std::isfinite(rect.origin.y) &&
         std::isfinite(rect.size.width) && std::isfinite(rect.size.height);
}

Path polygon(std::span<const Point> points) {
  Path path;
  path.addLines(points);
  path.closeSubpath();
  return path;
}

Path roundedBox(const Rect& rect, double radius) {
  return Path::roundedRect(rect, radius, radius);
}

// Goes down the right side and back up the left in eight steps of h / 8, odd steps outside the
// rectangle and even ones inside. With size 20 the edge swings 1.4 either way, so the path is
// wider than the rectangle by 1.4 on each side. The eighth step on the left lands on the starting
// point.
Path zigzagBox(const Rect& rect, double size) {
  const double d = 0.07 * size;
  const double h = rect.height();
  Path path;
  path.moveTo({rect.minX() + d, rect.minY()});
  path.addLineTo({rect.maxX() - d, rect.minY()});
  for (int i = 1; i <= 8; ++i) {
    const double x = i % 2 == 1 ? rect.maxX() + d : rect.maxX() - d;
    path.addLineTo({x, rect.minY() + h * i / 8});
  }
  path.addLineTo({rect.minX() + d, rect.maxY()});
  for (int i = 1; i <= 8; ++i) {
    const double x = i % 2 == 1 ? rect.minX() - d : rect.minX() + d;
    path.addLineTo({x, rect.maxY() - h * i / 8});
  }
  path.closeSubpath();
  return path;
}

// One line of text gets nearly round ends; taller boxes get smaller corners.
double pillRadius(const Rect& rect, double size) {
  // q is the height in text sizes beyond 1.8. With size 20, a wide box 30 high has q = 0 and gets
  // min(18, 15) = 15, fully round ends; one 96 high has q = 3 and gets 18 / 2 = 9.
  const double q = std::max(rect.height() / std::max(size, 0.001) - 1.8, 0.0);
  return std::min(0.9 * size / (q / 3 + 1), std::min(rect.width() / 2, rect.height() / 2));
}

bool isShadowed(Style style) {
  switch (style) {
    case Style::shadow:
    case Style::white:
    case Style::tape:
    case Style::cornerFold:
    case Style::caption:
    case Style::pill:
    case Style::warning:
    case Style::filled:
    case Style::gradientFill:
    case Style::holographic:
      return true;
    default:
      return false;
  }
}

ShadowElevation shadowElevation(Style style) {
  switch (style) {
    case Style::shadow:
      return ShadowElevation::floating;
    case Style::tape:
    case Style::cornerFold:
      return ShadowElevation::sticker;
    default:
      return ShadowElevation::subtle;
  }
}

// Each layer's shadow is cast by the box and the box then knocked out of it,
// so a translucent box never shows its own shadow through.
void drawDropShadow(const BannerPaint& paint) {
  GraphicsContext& context = paint.context;
  const AnnotationShadow shadow{shadowElevation(paint.banner.style),
                                std::nullopt,
                                std::nullopt,
                                12,
                                4,
                                AnnotationShadow::defaultOpacity,
                                AnnotationShadow::defaultTint};
  const ShadowLighting lighting = ShadowLighting::defaultLighting;
  const std::vector<AnnotationShadow::Layer> layers = shadow.layers(false);
  const Rect bounds = paint.outline.boundingBox();
  // Written as a negated comparison so that a NaN intensity also draws nothing.
  if (!(shadow.resolvedIntensity() > 0) || shadow.elevation == ShadowElevation::none ||
      layers.empty() || bounds.isEmpty()) {
    return;
  }
  const double elevation = ShadowLighting::clampedElevation(lighting.elevation);
  double padding = 2;
  for (const AnnotationShadow::Layer& layer : layers) {
    // The layers below are bounded by this area, so it must hold the largest blur and offset of
    // all the shadow layers. A blur of 10 with a distance of 4 at elevation 1 needs 30 + 4 + 2 =
    // 36.
    padding = std::max(padding, 3 * layer.blur + layer.distance * elevation + 2);
  }
  const Rect area = bounds.insetBy(-padding, -padding);

  for (std::size_t index = 0; index < layers.size(); ++index) {
    const AnnotationShadow::Layer& layer = layers[index];
    context.saveGState();
    context.saveGState();
    // This outer layer confines the knockout: destinationOut erases whatever lies beneath it, and
    // without the layer that would be the picture already drawn.
    context.beginTransparencyLayer(area);
    // Shadow offsets are device vectors: only the linear part of the
    // transform applies. Our contexts carry no second, window-level flip.
    const Point offset =
        ShadowLighting::offset(layer.distance, 0, lighting.angle, lighting.elevation);
    const AffineTransform t = context.currentTransform();
    // Multiplies by a, b, c and d and leaves the translation out. In a flipped context at scale 2
    // (a = 2, d = -2) an offset of (0, 4) becomes (0, -8).
    const Size deviceOffset{offset.x * t.a + offset.y * t.c, offset.x * t.b + offset.y * t.d};
    // Only layers after the first take the banner's background into their shadow colour.
    const Ink color = shadow.layerColor(
        layer.opacity, index > 0 ? std::optional<Ink>(paint.background) : std::nullopt);
    context.setShadow(deviceOffset, paint.deviceScale * layer.blur, drawingColor(color));
    // The shadow is set before this inner layer opens, so it is cast by the finished box as a
    // group when the layer ends.
    context.beginTransparencyLayer(area);
    fillBannerPath(context, paint.outline, paint.background);
    context.endTransparencyLayer();
    // Cleared before the knockout, which must erase the box's shape alone and not a blurred copy
    // around it. The ink there is opaque because destinationOut removes in proportion to the
    // source's alpha.
    context.clearShadow();
    context.setBlendMode(BlendMode::destinationOut);
    fillBannerPath(context, paint.outline, Ink::white);
    context.endTransparencyLayer();
    context.restoreGState();
    context.restoreGState();
  }
}

void drawVerticalGradient(const BannerPaint& paint, const Ink& top, const Ink& bottom) {
  GraphicsContext& context = paint.context;
  const Rect& r = paint.rect;
  const Color colors[] = {drawingColor(top), drawingColor(bottom)};
  context.saveGState();
  context.clip(paint.outline);
  context.drawLinearGradient(Gradient::evenlySpaced(colors), Point{r.midX(), r.minY()},
                             Point{r.midX(), r.maxY()}, GradientExtension::both);
  context.restoreGState();
}

// Runs only without a custom background, so the background here is the style's default. The pill
// replaces the top colour, the warning and the ribbon the bottom one, and the folded corner both;
// filled and caption keep two equal ends and so stay flat.
void drawVerticalFill(const BannerPaint& paint) {
  const Style style = paint.banner.style;
  Ink top = paint.background;
  Ink bottom = paint.background;
  switch (style) {
    case Style::cornerFold:
      top = Ink{1, 0.96, 0.84, 1};
      bottom = Ink{1, 0.91, 0.7, 1};
      break;
    case Style::pill:
      top = Ink{0.15, 0.2, 0.37, 1};
      break;
    case Style::warning:
    case Style::ribbon:
      bottom = Ink{0.83, 0.09, 0.15, 1};
      break;
    default:
      break;
  }
  drawVerticalGradient(paint, top, bottom);
}

// Moves each channel the given share of its way to 1, so it cannot overshoot: 0.2 with an amount
// of 0.08 becomes 0.264. Alpha is kept.
Ink lightened(const Ink& ink, double amount) {
  const auto lift = [amount](double c) { return c + (1 - c) * amount; };
  return Ink{lift(ink.r), lift(ink.g), lift(ink.b), ink.a};
}

void drawStripes(const BannerPaint& paint) {
  GraphicsContext& context = paint.context;
  const Rect& r = paint.rect;
  const bool sticky = paint.banner.style == Style::sticky;
  context.saveGState();
  context.clip(paint.outline);
  // Hard band edges keep a custom colour's four bands from blending at their seams.
  if (paint.customBackground) context.setShouldAntialias(false);
  // Bands 0 and 2 are the stronger ones. With a custom background these bands are the fill itself,
  // since paintStandardSequence skips the plain one; otherwise they are translucent tints over it.
  for (int band = 0; band < 4; ++band) {
    const bool even = band % 2 == 0;
    Ink ink;
    if (paint.customBackground) {
      ink = lightened(paint.background, even ? 0.08 : 0.03);
    } else if (sticky) {
      ink = Ink{1, 1, 0.3, even ? 0.45 : 0.12};
    } else {
      ink = Ink{1, 1, 1, even ? 0.22 : 0.07};
    }
    context.setFillColor(drawingColor(ink));
    context.fill(Rect{r.minX(), r.minY() + r.height() * band / 4, r.width(), r.height() / 4});
  }
  context.restoreGState();
}

void drawDashedRing(const BannerPaint& paint) {
  const double t = paint.banner.lineScale;
  if (!std::isfinite(t) || !(t > 0)) return;
  GraphicsContext& context = paint.context;
  const Path ring = roundedBox(paint.rect.insetBy(-6 * t, -6 * t), 0.2 * paint.size + 6 * t);
  const double dashes[] = {12 * t, 8 * t};
  context.saveGState();
  context.setLineDash(0, dashes);
  context.setLineCap(LineCap::butt);
  strokeBannerPath(context, ring, paint.customBorder.value_or(defaultTextInk(Style::pink)),
                   paint.strokeWidth(4 * t));
  context.setLineDash(0, {});
  context.restoreGState();
}

void drawSpeechTail(const BannerPaint& paint) {
  const Rect& r = paint.rect;
  const double u = paint.size;
  const double h = r.height();
  // The tail's upper edge lies 0.08 u inside the box, so no gap opens between the two. With u = 20
  // and a height of 40 it spans x from 11.2 to 26 and its tip hangs 4.6 below the box.
  const std::array<Point, 3> tail{Point{r.minX() + 0.28 * h, r.maxY() - 0.08 * u},
                                  Point{r.minX() + 0.28 * h, r.maxY() + 0.23 * u},
                                  Point{r.minX() + 0.65 * h, r.maxY() - 0.08 * u}};
  fillBannerPath(paint.context, polygon(tail), paint.background);
}

void drawFoldedCorner(const BannerPaint& paint) {
  GraphicsContext& context = paint.context;
  const Rect& r = paint.rect;
  // Must stay equal to the cut in bannerBoxPath's cornerFold case, or the flap and the missing
  // corner no longer meet along the diagonal.
  const double f = std::min(0.55 * paint.size, 0.4 * r.height());
  const std::array<Point, 3> flap{Point{r.maxX() - f, r.maxY()}, Point{r.maxX() - f, r.maxY() - f},
                                  Point{r.maxX(), r.maxY() - f}};
  const Color colors[] = {Color{1, 0.92, 0.68, 1}, Color{0.72, 0.57, 0.3, 1}};
  context.saveGState();
  context.clip(polygon(flap));
  // The axis runs across the whole f × f square, but the flap ends at its diagonal, halfway along,
  // so the darkest colour shown is the mean of the two stops.
  context.drawLinearGradient(Gradient::evenlySpaced(colors), Point{r.maxX() - f, r.maxY() - f},
                             Point{r.maxX(), r.maxY()}, GradientExtension::both);
  context.restoreGState();
}

void drawWarningBadge(const BannerPaint& paint) {
  GraphicsContext& context = paint.context;
  const Rect& r = paint.rect;
  // The height limits the badge in low boxes: 0.76 × 30 = 22.8 against 0.7 × 20 = 14 gives 14. The
  // mark inside is scaled by d alone, and its dot is as wide as its bar.
  const double d = std::min(0.76 * r.height(), 0.7 * paint.size);
  const Rect circle{r.minX() + 0.16 * paint.size, r.midY() - d / 2, d, d};
  context.setFillColor(Color::white);
  context.fillEllipse(circle);
  const double cx = circle.midX();
  const double cy = circle.midY();
  Path bar;
  bar.moveTo({cx, cy - 0.24 * d});
  bar.addLineTo({cx, cy + 0.08 * d});
  context.saveGState();
  context.setLineCap(LineCap::round);
  strokeBannerPath(context, bar, paint.background, paint.strokeWidth(0.12 * d));
  context.restoreGState();
  context.setFillColor(drawingColor(paint.background));
  context.fillEllipse(Rect{cx - 0.06 * d, cy + 0.2 * d, 0.12 * d, 0.12 * d});
}

// The order is the stacking order. The drop shadow goes under the fill, gradients and stripes go
// over the fill and would hide a border drawn earlier, and tail, flap and badge come last.
void paintStandardSequence(const BannerPaint& paint) {
  GraphicsContext& context = paint.context;
  const Style style = paint.banner.style;
  const bool custom = paint.customBackground;

  if (paint.banner.shadow && isShadowed(style)) drawDropShadow(paint);
  if (style == Style::glow && paint.banner.glow) {
    // The glow is a shadow without offset, cast by the fill that follows. It is cleared right
    // after, so that later strokes and decorations cast none.
    const Ink glow = paint.customBorder.value_or(ink(AnnotationColorPreset::magenta));
    context.setShadow(Size{0, 0}, 0.4 * paint.size * paint.deviceScale, drawingColor(glow));
  }
  // These cases get their surface from drawStripes or paintBannerEffect. A plain fill beneath
  // would show through wherever that surface is translucent.
  const bool skipsFill =
      (!custom && style == Style::glass) ||
      (custom && (style == Style::sticky || style == Style::tape || style == Style::holographic));
  if (!skipsFill) fillBannerPath(context, paint.outline, paint.background);
  context.clearShadow();

  if (style == Style::pink) drawDashedRing(paint);

  switch (style) {
    case Style::filled:
    case Style::pill:
    case Style::warning:
    case Style::ribbon:
    case Style::caption:
    case Style::cornerFold:
      if (!custom) drawVerticalFill(paint);
      break;
    case Style::sticky:
    case Style::tape:
      // A fully transparent background means no box, and the stripes have inks of their own that
      // would otherwise still appear.
      if (paint.background.a > 0) drawStripes(paint);
      break;
    case Style::gradientBorder:
    case Style::gradientFill:
    case Style::holographic:
    case Style::neon:
    case Style::glass:
      paintBannerEffect(paint);
      break;
    default:
      break;
  }

  if (style == Style::white || style == Style::outline || style == Style::glow ||
      style == Style::warning) {
    strokeBannerPath(context, paint.outline, paint.accent, paint.baseLineWidth);
  }
  if (style == Style::caption) drawSpeechTail(paint);
  if (style == Style::cornerFold) drawFoldedCorner(paint);
  if (style == Style::warning) drawWarningBadge(paint);
}

void drawBrackets(const BannerPaint& paint) {
  const Rect& r = paint.rect;
  const double a = 0.12 * paint.size;
  Path path;
  // The arm length is signed, so one loop body draws both brackets, the left one's arms pointing
  // right and the right one's pointing left. With size 20 the arms are 2.4 long.
  for (const auto& [x0, e] : {std::pair{r.minX(), a}, std::pair{r.maxX(), -a}}) {
    path.moveTo({x0 + e, r.minY()});
    path.addLineTo({x0, r.minY()});
    path.addLineTo({x0, r.maxY()});
    path.addLineTo({x0 + e, r.maxY()});
  }
  // Not undone here: drawBanner's restore resets the join, as it does the cap set in
  // drawUnderlineSwoosh.
  paint.context.setLineJoin(LineJoin::miter);
  strokeBannerPath(paint.context, path, paint.customBorder.value_or(defaultTextInk(Style::bracket)),
                   2 * paint.baseLineWidth);
}

void drawUnderlineSwoosh(const BannerPaint& paint) {
  const Rect& r = paint.rect;
  const double u = paint.size;
  // The curve starts 0.04 u above the bottom edge, arches upward and ends 0.16 u above it: 0.8 and
  // 3.2 for a size of 20.
  const double y0 = r.maxY() - 0.04 * u;
  Path path;
  path.moveTo({r.minX(), y0});
  path.addCurveTo({r.minX() + 0.3 * r.width(), y0 - 0.45 * u},
                  {r.minX() + 0.7 * r.width(), y0 - 0.3 * u}, {r.maxX(), y0 - 0.12 * u});
  paint.context.setLineCap(LineCap::round);
  strokeBannerPath(paint.context, path,
                   paint.customBorder.value_or(ink(AnnotationColorPreset::magenta)),
                   2 * paint.baseLineWidth);
}

// One pair of strokes per marked line when the lines are given, otherwise one pair over the whole
// box.
Path markerNoteOutline(const BannerBox& banner, const Rect& rect) {
  if (banner.markRects && !banner.markRects->empty()) {
    return markerStrokesPath(*banner.markRects, banner.size);
  }
  const Rect whole[] = {rect};
  return markerStrokesPath(whole, banner.size);
}

// Everything after the graphics state was saved.
void paintBanner(const BannerBox& banner, const Rect& rect, GraphicsContext& context) {
  const Style style = banner.style;
  const double u = banner.size;
  BannerPaint paint{banner, context};
  paint.rect = rect;
  paint.size = u;
  // The floor takes over below a size of about 13.6, so small text keeps a visible line.
  paint.baseLineWidth = std::max(0.055 * u, 0.75);
  paint.customBackground = banner.background.has_value();
  paint.background = banner.background.value_or(defaultBackgroundInk(style));
  // A border given for a style that has no border colour is dropped here, so the painters can use
  // customBorder without asking about the style again.
  if (banner.border && hasBorderColor(style)) paint.customBorder = banner.border;
  paint.accent = paint.customBorder.value_or(defaultBorderInk(style));

  if (usesIllustratedText(style)) {
    drawIllustratedBanner(banner, drawingColor(paint.background), context);
    return;
  }

  const AffineTransform t = context.currentTransform();
  // The length of the transformed x unit vector, which is right under rotation too: a = 0 and b =
  // 2 gives 2. A degenerate or non-finite transform gets 0.001, which keeps the blur radii finite
  // and positive.
  const double scale = std::hypot(t.a, t.b);
  paint.deviceScale = std::isfinite(scale) && scale > 0.001 ? scale : 0.001;

  if (style == Style::bracket || style == Style::underline) {
    if (paint.customBackground)
      fillBannerPath(context, roundedBox(rect, 0.2 * u), paint.background);
    if (style == Style::bracket) {
      drawBrackets(paint);
    } else {
      drawUnderlineSwoosh(paint);
    }
    return;
  }

  // The marker note is the one style whose outline may follow the single text lines, which
  // bannerBoxPath does not know.
  paint.outline =
      style == Style::markerNote ? markerNoteOutline(banner, rect) : bannerBoxPath(style, rect, u);
  if (style == Style::markerNote) {
    paintMarkerNote(paint);
  } else if (style == Style::lockCard) {
    paintLockCard(paint);
  } else if (hasTitle(style)) {
    paintTitleCard(paint);
  } else {
    paintStandardSequence(paint);
  }
}

}  // namespace

void drawBanner(const BannerBox& banner, GraphicsContext& context) {
  // A size that is not a finite, non-negative number would poison every
  // measure of the look, so such a banner is left out like an empty one.
  if (!hasBackdrop(banner.style) || banner.rect.isEmpty() || !isFiniteRect(banner.rect) ||
      !std::isfinite(banner.size) || banner.size < 0) {
    return;
  }
  // The painters change caps, joins, colours and widths without putting them back, so this pair is
  // what keeps them from reaching the caller's later drawing.
  context.saveGState();
  paintBanner(banner, banner.rect.standardized(), context);
  context.restoreGState();
}

Path bannerBoxPath(TextBannerStyle style, const Rect& boxRect, double size) {
  const Rect rect = boxRect.standardized();
  if (rect.isNull()) return Path();
  const double w = rect.width();
  const double h = rect.height();
  switch (style) {
    case Style::comicBurst:
      return starburstPath(rect);
    case Style::retroLetterpress:
      return Path::rect(rect);
    case Style::markerNote: {
      const Rect whole[] = {rect};
      return markerStrokesPath(whole, size);
    }
    case Style::sticky:
    case Style::tape:
      return zigzagBox(rect, size);
    case Style::ribbon: {
      // Half the height keeps the notch no sharper than a right angle, and a quarter of the width
      // keeps it short in narrow boxes: size 20 in 200 × 24 gives min(15, 12, 50) = 12.
      const double n = std::min(0.75 * size, std::min(h / 2, w / 4));
      const std::array<Point, 5> points{
          Point{rect.minX(), rect.minY()}, Point{rect.maxX(), rect.minY()},
          Point{rect.maxX() - n, rect.midY()}, Point{rect.maxX(), rect.maxY()},
          Point{rect.minX(), rect.maxY()}};
      return polygon(points);
    }
    case Style::white: {
      // Both sides are notched, so the 0.1 w cap leaves at least 80 percent of the width at mid
      // height.
      const double n = std::min(0.25 * size, 0.1 * w);
      const std::array<Point, 6> points{
          Point{rect.minX(), rect.minY()},     Point{rect.maxX(), rect.minY()},
          Point{rect.maxX() - n, rect.midY()}, Point{rect.maxX(), rect.maxY()},
          Point{rect.minX(), rect.maxY()},     Point{rect.minX() + n, rect.midY()}};
      return polygon(points);
    }
    case Style::cornerFold: {
      // drawFoldedCorner computes the same f for its flap; change both together.
      const double f = std::min(0.55 * size, 0.4 * h);
      const std::array<Point, 5> points{
          Point{rect.minX(), rect.minY()}, Point{rect.maxX(), rect.minY()},
          Point{rect.maxX(), rect.maxY() - f}, Point{rect.maxX() - f, rect.maxY()},
          Point{rect.minX(), rect.maxY()}};
      return polygon(points);
    }
    case Style::pill:
    case Style::holographic:
    case Style::neon:
      return roundedBox(rect, pillRadius(rect, size));
    case Style::lockCard:
      // The ring in paintLockCard derives its radius from the 0.42 here. In boxes lower than 2.1
      // sizes the 0.2 h cap makes the card's corners tighter than the ring's.
      return roundedBox(rect, std::min(0.42 * size, 0.2 * h));
    case Style::caption:
      return roundedBox(rect, std::min(0.45 * size, 0.38 * h));
    default:
      return roundedBox(rect, 0.2 * size);
  }
}

}  // namespace quillmark::CompositionRenderer
