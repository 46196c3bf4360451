#include "app/model/Annotation.h"
#include "app/model/ArrowPath.h"
#include "app/model/FreehandPath.h"
#include "app/model/HandDrawnBorder.h"
#include "app/model/ShadowLighting.h"
#include "app/model/ShapePaths.h"
#include "app/model/TextBoxes.h"
#include "app/render/AnnotationDrawing.h"
#include "app/render/AnnotationToolDrawing.h"
#include "app/render/BannerSymbolDrawing.h"
#include "app/render/CachedLayer.h"
#include "app/render/RenderKeys.h"
#include "platform/coding/Json.h"
#include "platform/coding/KeyedValue.h"
#include "platform/geometry/QtGeometry.h"
#include "platform/graphics/Gradient.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Path.h"

#include <QPainterPath>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace quillmark::CompositionRenderer {
namespace {

using Layer = AnnotationShadow::Layer;

enum class ShadowMask : int { none = 0, curvedArrow = 1, counter = 2 };

struct ShadowPlan {
  AnnotationShadow shadow;
  std::vector<Layer> layers;
  // What the knock-out removes: one path, or the arrow's outline set.
  std::vector<Path> outline;
  Rect bounds = Rect::null();
  Ink color;
  ShadowMask mask = ShadowMask::none;
  bool gradedCounter = false;
};

constexpr Ink gradedCounterTint{15.0 / 255, 23.0 / 255, 42.0 / 255, 1};

using CurveTable = std::array<double, 5>;
constexpr CurveTable counterBlurTable{0, 3, 8, 16, 28};
constexpr CurveTable counterDistanceTable{0, 1.5, 4, 8, 14};
constexpr CurveTable counterOpacityTable{0, 0.14, 0.22, 0.28, 0.34};

double shadowCurveTangent(const CurveTable& p, int j) {
  if (j == 0) return p[1] - p[0];
  if (j == 4) return p[4] - p[3];
  const double a = p[j] - p[j - 1];
  const double b = p[j + 1] - p[j];
  return a > 0 && b > 0 ? 2 * a * b / (a + b) : 0;
}

// A monotone cubic Hermite curve through the five knots at t = 0, 0.25 ... 1.
double shadowCurveValue(const CurveTable& p, double t) {
  const double x = t > 0 ? 4 * std::min(t, 1.0) : 0;
  const int j = std::min(static_cast<int>(std::floor(x)), 3);
  const double u = x - j;
  const double u2 = u * u;
  const double u3 = u2 * u;
  return (2 * u3 - 3 * u2 + 1) * p[j] + (u3 - 2 * u2 + u) * shadowCurveTangent(p, j) +
         (-2 * u3 + 3 * u2) * p[j + 1] + (u3 - u2) * shadowCurveTangent(p, j + 1);
}

std::vector<Layer> counterShadowLayers(const Annotation& annotation) {
  const double t = std::min(annotation.effectiveShadow().resolvedIntensity() / 9, 1.0);
  const double size = annotation.counterSize;
  const double sigma = size / 72 >= 0.5 ? std::min(size / 72, 1.0) : 0.5;
  const double blur = shadowCurveValue(counterBlurTable, t) * sigma;
  const double distance = shadowCurveValue(counterDistanceTable, t);
  const double opacity = shadowCurveValue(counterOpacityTable, t);
  return {Layer{std::min(0.375 * blur, 3 * sigma), std::min(0.375 * sigma * distance, 1.5 * sigma),
                0.18 * opacity},
          Layer{blur, sigma * distance, 0.82 * opacity}};
}

}  // namespace

std::optional<std::vector<Layer>> curvedArrowShadowLayers(const Annotation& annotation,
                                                          const ShadowLighting& lighting) {
  if (annotation.tool != Tool::arrow || annotation.arrowPathStyle != ArrowPathStyle::curved) {
    return std::nullopt;
  }
  double bend = annotation.resolvedArrowCurvature();
  if (annotation.flipCurve) bend = -bend;
  bend *= 1 - annotation.resolvedArrowStraighten();
  const double dx = annotation.end.x - annotation.start.x;
  const double dy = annotation.end.y - annotation.start.y;
  const double length = std::hypot(dx, dy);
  if (!(std::abs(bend) > 0.001) || !(length > 1)) return std::nullopt;
  const double gap = std::max(length / (4 * std::abs(bend)) - annotation.scaledArrowWidth() / 2 -
                                  annotation.arrowBorderWidth * annotation.resolvedStrokeScale(),
                              1.0);
  const double elevation = ShadowLighting::clampedElevation(lighting.elevation);
  const double reach = 0.3 * gap / elevation;
  const Point light = ShadowLighting::offset(1, 0, lighting.angle, lighting.elevation);
  // Wider on the side the light throws the shadow toward the bend's inside.
  const double wide = bend * dy * light.x > bend * dx * light.y ? std::min(gap * 0.35, 28.0)
                                                                : std::min(gap * 0.25, 28.0);
  return std::vector<Layer>{Layer{std::min(0.1 * gap, 4.0), 0, 0.025},
                            Layer{3, std::min(reach, 2.0), 0.035},
                            Layer{wide, std::min(reach, 14.0), 0.07},
                            Layer{std::min(wide, 24.0), std::min(reach, 6.0), 0.08}};
}

namespace {

std::vector<Layer> arrowLayers(const Annotation& annotation, const ShadowLighting& lighting,
                               bool& curved) {
  const double h = std::min(annotation.effectiveShadow().resolvedIntensity() / 3, 1.0);
  std::optional<std::vector<Layer>> list = curvedArrowShadowLayers(annotation, lighting);
  curved = list.has_value();
  double cap = std::numeric_limits<double>::infinity();
  if (curved) {
    const double bend =
        annotation.resolvedArrowCurvature() * (1 - annotation.resolvedArrowStraighten());
    const double chord =
        std::hypot(annotation.end.x - annotation.start.x, annotation.end.y - annotation.start.y);
    const double radius =
        bend > 0.001 ? chord / (4 * bend) : std::numeric_limits<double>::infinity();
    const double elevation = ShadowLighting::clampedElevation(lighting.elevation);
    cap = std::max(radius - annotation.scaledArrowWidth() / 2 -
                       annotation.arrowBorderWidth * annotation.resolvedStrokeScale(),
                   1.0) *
          0.3 / elevation;
  } else {
    list = std::vector<Layer>{Layer{3, 2, 0.04}, Layer{28, 15, 0.12}};
  }
  for (Layer& layer : *list) {
    layer.blur *= 1.25 * h + 0.75;
    layer.distance = std::min(layer.distance * (3.6 * h + 0.4), cap);
  }
  return *list;
}

Path strokedOutline(const QPainterPath& path, double width) {
  return fromQt(path).strokedOutline(width, LineCap::round, LineJoin::round, 10);
}

Rect unitedBounds(const std::vector<Path>& paths) {
  Rect bounds = Rect::null();
  for (const Path& path : paths) bounds = bounds.unionWith(path.boundingBoxOfPath());
  return bounds;
}

Ink textShadowColor(const Annotation& annotation) {
  if (std::optional<Ink> backdrop = annotation.resolvedTextBackdrop()) return *backdrop;
  if (std::optional<Ink> background = annotation.resolvedBannerBackgroundColor()) {
    return *background;
  }
  const TextBannerStyle style = annotation.resolvedTextBanner();
  if (hasBackdrop(style)) return defaultBackgroundInk(style);
  return annotation.bannerTextInk();
}

// The shadow as it is cast, its layers and the mask over them: all but
// what casts it.
std::optional<ShadowPlan> planLayers(const Annotation& annotation, const ShadowLighting& lighting) {
  ShadowPlan plan;
  plan.shadow = annotation.renderedShadow();
  if (annotation.tool == Tool::freehand) {
    const double intensity = plan.shadow.resolvedIntensity();
    plan.shadow.intensity = 5 * std::pow(std::min(intensity / 3, 1.0), 0.65);
  }
  if (annotation.tool == Tool::counter && annotation.shadow && annotation.shadow->intensity) {
    plan.gradedCounter = true;
    plan.shadow.intensity = 1;
    plan.shadow.tint = gradedCounterTint;
  }
  if (!(plan.shadow.resolvedIntensity() > 0) || plan.shadow.elevation == ShadowElevation::none) {
    return std::nullopt;
  }
  switch (annotation.tool) {
    case Tool::arrow: {
      bool curved = false;
      plan.layers = arrowLayers(annotation, lighting, curved);
      if (curved) plan.mask = ShadowMask::curvedArrow;
      break;
    }
    case Tool::counter:
      if (plan.gradedCounter) {
        plan.layers = counterShadowLayers(annotation);
        plan.mask = ShadowMask::counter;
      } else {
        plan.layers = plan.shadow.layers(false);
      }
      break;
    case Tool::rectangle:
    case Tool::circle:
    case Tool::spotlight:
    case Tool::freehand:
    case Tool::text:
      plan.layers = plan.shadow.layers(false);
      break;
    // Highlights and redactions cast none.
    case Tool::redact:
    case Tool::highlight:
      return std::nullopt;
  }
  if (plan.layers.empty()) return std::nullopt;
  return plan;
}

std::optional<ShadowPlan> planShadow(const Annotation& annotation, const ArrowPaths* arrows,
                                     double outlineWidth, const ShadowLighting& lighting) {
  std::optional<ShadowPlan> planned = planLayers(annotation, lighting);
  if (!planned) return std::nullopt;
  ShadowPlan& plan = *planned;
  const bool sticker = plan.shadow.elevation == ShadowElevation::sticker;
  switch (annotation.tool) {
    case Tool::arrow: {
      if (!arrows) return std::nullopt;
      plan.outline = {fromQt(arrows->body), fromQt(arrows->head)};
      const double q = outlineWidth + (sticker ? 1.5 : 0);
      if (q > 0) {
        plan.outline.push_back(strokedOutline(arrows->body, 2 * q));
        plan.outline.push_back(strokedOutline(arrows->head, 2 * q));
      }
      plan.color = annotation.color;
      break;
    }
    case Tool::rectangle:
    case Tool::circle:
    case Tool::spotlight: {
      const double width = annotation.scaledShapeWidth();
      plan.outline = {
          fromQt(shapePath(annotation, annotation.shapeColor.a > 0 ? std::max(width, 0.0) : 0.0))};
      plan.color =
          annotation.shapeFilled ? annotation.resolvedShapeFillColor() : annotation.shapeColor;
      // Hand-drawn strokes bulge past the border band; their shadow must not
      // be cut at its edge.
      if (annotation.tool != Tool::spotlight && annotation.shapeColor.a > 0 &&
          annotation.resolvedShapeBorderStyle() == ShapeBorderStyle::handDrawn) {
        Rect bounds = unitedBounds(plan.outline);
        const auto artwork = handDrawnArtwork(annotation);
        const Rect box = annotation.bounds();
        for (const Path* path : {&artwork->primary, &artwork->secondary}) {
          if (path->isEmpty()) continue;
          bounds = bounds.unionWith(path->boundingBox().offsetBy(box.minX(), box.minY()));
        }
        plan.bounds = bounds;
      }
      break;
    }
    case Tool::counter: {
      const double outset = annotation.effectiveCounterBorderWidth() +
                            (sticker && annotation.counterBackground.a > 0 ? 2 : 0);
      plan.outline = {fromQt(rotatedShapePath(annotation, outset))};
      plan.color = annotation.counterBackground;
      break;
    }
    case Tool::freehand: {
      const double width = annotation.clampedScaledShapeWidth();
      plan.outline = {annotation.resolvedFreehandStyle() == FreehandInkStyle::calligraphy
                          ? fromQt(calligraphyOutline(annotation))
                          : strokedOutline(freehandPath(annotation), width)};
      plan.color = annotation.color;
      plan.bounds = annotation.bounds().insetBy(-width / 2, -width / 2);
      break;
    }
    case Tool::text: {
      // Without a box the drawn text itself casts the shadow.
      if (std::optional<Path> silhouette = bannerShadowPath(annotation)) {
        plan.outline = {std::move(*silhouette)};
      }
      plan.bounds = textBoxBounds(annotation, 1);
      plan.color = textShadowColor(annotation);
      break;
    }
    case Tool::redact:
    case Tool::highlight:
      return std::nullopt;
  }
  if (plan.bounds.isNull()) plan.bounds = unitedBounds(plan.outline);
  if (plan.bounds.isEmpty()) return std::nullopt;
  return plan;
}

Size deviceShadowOffset(const GraphicsContext& context, Point offset) {
  const AffineTransform t = context.currentTransform();
  return Size{t.a * offset.x + t.c * offset.y, t.b * offset.x + t.d * offset.y};
}

void drawShadowSilhouette(GraphicsContext& context, const Annotation& annotation,
                          const ShadowPlan& plan, const ArrowPaths* arrows, double outlineWidth) {
  if (annotation.tool == Tool::text && !plan.outline.empty()) {
    context.setFillColor(drawingColor(plan.color));
    context.fillPath(plan.outline.front());
    return;
  }
  if (annotation.tool == Tool::spotlight) {
    context.setFillColor(drawingColor(annotation.resolvedShapeFillColor()));
    context.fillPath(shapePath(annotation, 0));
    return;
  }
  Annotation copy = annotation;
  copy.arrowGlow = false;
  copy.arrowStrokeVisible.reset();
  if (annotation.tool == Tool::counter) {
    const double inset =
        plan.gradedCounter
            ? std::min(std::max(0.25 * counterShadowLayers(annotation)[1].blur, 0.5), 1.5)
            : 1.5;
    context.saveGState();
    context.clip(
        fromQt(rotatedShapePath(annotation, annotation.effectiveCounterBorderWidth() - inset)));
    drawAnnotationContent(copy, nullptr, AnnotationPass::shadowSilhouette, context, outlineWidth);
    context.restoreGState();
    return;
  }
  const bool arrow = annotation.tool == Tool::arrow;
  const double shrink = std::min(outlineWidth * 0.5 + annotation.scaledArrowWidth() * 0.2, 3.0);
  if (arrow) copy.shadow = AnnotationShadow::defaultShadow;
  drawAnnotationContent(copy, arrows, AnnotationPass::shadowSilhouette, context,
                        arrow ? std::max(outlineWidth - shrink, 0.0) : outlineWidth);
  if (arrow && shrink > outlineWidth && arrows) {
    // The silhouette shrinks by the difference on each side.
    context.setBlendMode(BlendMode::destinationOut);
    context.setStrokeColor(Color::white);
    context.setLineWidth(2 * (shrink - outlineWidth));
    context.strokePath(arrows->body);
    context.strokePath(arrows->head);
    context.setBlendMode(BlendMode::normal);
  }
}

void paintMask(GraphicsContext& context, const Annotation& annotation, const ShadowPlan& plan,
               std::size_t index) {
  if (plan.mask == ShadowMask::counter) {
    const Color colors[] = {Color::gray(1, 0), Color::gray(1, 1)};
    const Rect& r = plan.bounds;
    context.drawLinearGradient(Gradient::evenlySpaced(colors), Point{r.midX(), r.minY()},
                               Point{r.midX(), r.minY() + 2}, GradientExtension::both);
    return;
  }
  // The wide layers gather near the tail, the bend's middle and the head in turn.
  double alphas[3] = {0, 0, 0};
  alphas[std::min<std::size_t>(index, 3) - 1] = 1;
  const Color colors[] = {Color::gray(1, alphas[0]), Color::gray(1, alphas[1]),
                          Color::gray(1, alphas[2])};
  context.drawLinearGradient(Gradient::evenlySpaced(colors), annotation.start, annotation.end,
                             GradientExtension::both);
}

// What one shadow layer draws inside its own transparency layer. The
// silhouette is the same for every layer: drawn ahead once when given.
void drawShadowLayerContent(GraphicsContext& context, const Annotation& annotation,
                            const ShadowPlan& plan, std::size_t index, const Rect& layerRect,
                            const ArrowPaths* arrows, double outlineWidth,
                            const ShadowLighting& lighting,
                            const GraphicsContext::DrawnLayer* silhouette) {
  const Layer& layer = plan.layers[index];
  const AffineTransform transform = context.currentTransform();
  const double scale = std::max(std::hypot(transform.a, transform.b), 0.001);
  const Point offset =
      ShadowLighting::offset(layer.distance, 0, lighting.angle, lighting.elevation);
  const Ink color = plan.shadow.layerColor(
      layer.opacity, index > 0 ? std::optional<Ink>(plan.color) : std::nullopt);
  context.setShadow(deviceShadowOffset(context, offset), layer.blur * scale, drawingColor(color));
  // The silhouette casts the layer's shadow as a whole.
  if (silhouette) {
    context.drawLayer(*silhouette);
  } else {
    context.beginTransparencyLayer(layerRect);
    drawShadowSilhouette(context, annotation, plan, arrows, outlineWidth);
    context.endTransparencyLayer();
  }

  // Only the shadow around the annotation stays, never a darkening under it.
  context.clearShadow();
  context.setBlendMode(BlendMode::destinationOut);
  context.setFillColor(Color::white);
  for (const Path& path : plan.outline) context.fillPath(path);
  if (annotation.tool == Tool::text && plan.outline.empty()) {
    Annotation opaque = annotation;
    opaque.color.a = 1;
    drawAnnotationContent(opaque, nullptr, AnnotationPass::shadowSilhouette, context, outlineWidth);
  }

  // A curved arrow's first layer is kept whole. A mask's gradient spans the
  // whole layer, so it keeps the layer's pixels by its own alpha directly.
  const bool masked =
      plan.mask == ShadowMask::counter || (plan.mask == ShadowMask::curvedArrow && index > 0);
  if (masked) {
    context.setBlendMode(BlendMode::destinationIn);
    paintMask(context, annotation, plan, index);
  }
}

std::string shadowText(const AnnotationShadow& shadow) {
  try {
    return writeJson(shadow.encode(), JsonForm::canonical);
  } catch (const std::exception&) {
    return "unencodable";
  }
}

}  // namespace

std::vector<ShadowCast> annotationShadowCasts(const Annotation& annotation,
                                              const ShadowLighting& lighting) {
  const std::optional<ShadowPlan> plan = planLayers(annotation, lighting);
  std::vector<ShadowCast> casts;
  if (!plan) return casts;
  for (const Layer& layer : plan->layers) {
    casts.push_back({ShadowLighting::offset(layer.distance, 0, lighting.angle, lighting.elevation),
                     layer.blur});
  }
  return casts;
}

void drawAnnotationShadow(const Annotation& annotation, const ArrowPaths* arrowOutlines,
                          GraphicsContext& context, double outlineWidth,
                          const ShadowLighting& lighting) {
  const std::optional<ShadowPlan> plan =
      planShadow(annotation, arrowOutlines, outlineWidth, lighting);
  if (!plan) return;
  const double elevation = ShadowLighting::clampedElevation(lighting.elevation);
  double outset = 2;
  for (const Layer& layer : plan->layers) {
    outset = std::max(outset, layer.blur * 3 + layer.distance * elevation + 2);
  }
  const Rect layerRect = plan->bounds.insetBy(-outset, -outset);

  const auto content = [&](int index, GraphicsContext& target,
                           const GraphicsContext::DrawnLayer* silhouette) {
    drawShadowLayerContent(target, annotation, *plan, std::size_t(index), layerRect, arrowOutlines,
                           outlineWidth, lighting, silhouette);
  };
  const int count = int(plan->layers.size());
  // An arrow's layers darken what lies under them; the preview keeps each
  // one drawn, and those it could not keep are drawn afresh.
  const bool arrow = annotation.tool == Tool::arrow;
  int first = 0;
  for (; arrow && first < count; ++first) {
    const Layer& layer = plan->layers[std::size_t(first)];
    const std::string name =
        "shadow-" + std::to_string(first) + "-" + shadowText(plan->shadow) + "-" +
        RenderKeys::number(layer.blur) + "-" + RenderKeys::number(layer.distance) + "-" +
        RenderKeys::number(layer.opacity) + "-" + RenderKeys::number(lighting.angle) + "-" +
        RenderKeys::number(lighting.elevation);
    const auto draw = [&, index = first](GraphicsContext& target) {
      target.saveGState();
      target.beginTransparencyLayer(layerRect);
      content(index, target, nullptr);
      target.endTransparencyLayer();
      target.restoreGState();
    };
    if (!drawCachedLayer(name, BlendMode::multiply, std::nullopt, context, draw, layerRect)) break;
  }
  if (first == count) return;
  // Every layer's silhouette is the same: drawn once, ahead of them.
  GraphicsContext::DrawnLayer silhouette;
  if (count - first > 1) {
    silhouette = context.drawLayerAhead(layerRect, [&](GraphicsContext& target) {
      drawShadowSilhouette(target, annotation, *plan, arrowOutlines, outlineWidth);
    });
  }
  // The layers are drawn apart from one another and from what lies under them.
  context.saveGState();
  if (arrow) context.setBlendMode(BlendMode::multiply);
  context.drawLayers(count - first, layerRect, [&](int index, GraphicsContext& target) {
    content(first + index, target, silhouette.pixels ? &silhouette : nullptr);
  });
  context.restoreGState();
}

}  // namespace quillmark::CompositionRenderer
