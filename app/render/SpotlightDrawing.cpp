#include "app/render/SpotlightDrawing.h"

#include "app/model/Annotation.h"
#include "app/model/CaptureSnapshot.h"
#include "app/model/RasterBudget.h"
#include "app/render/AnnotationToolDrawing.h"
#include "app/render/CompositionGeometry.h"
#include "app/render/RenderKeys.h"
#include "platform/graphics/Gradient.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Path.h"
#include "platform/text/LruCache.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <vector>

namespace quillmark::CompositionRenderer {
namespace {

constexpr int lightSide = 256;
constexpr int bloomSide = 512;

std::int64_t imageCost(const QImage& image) {
  return std::int64_t(image.bytesPerLine()) * image.height();
}

// A least-recently-used store limited by entry count and total cost, which
// counts how many values were built for it.
template <typename Value>
class BoundedCache {
 public:
  BoundedCache(std::size_t countLimit, std::size_t costLimit) : m_values(countLimit, costLimit) {}

  std::shared_ptr<const Value> find(const std::string& key) {
    return m_values.find(key).value_or(nullptr);
  }

  void insert(const std::string& key, std::shared_ptr<const Value> value, std::int64_t cost) {
    ++m_builds;
    m_values.insert(key, std::move(value),
                    static_cast<std::size_t>(std::max<std::int64_t>(cost, 0)));
  }

  int count() const { return int(m_values.count()); }
  int builds() const { return m_builds.load(); }

 private:
  LruCache<std::string, std::shared_ptr<const Value>> m_values;
  std::atomic<int> m_builds = 0;
};

struct SpotlightAppearance {
  std::optional<QImage> tint;
  QImage emission;
  // The emission covers only the spotlight's bounds (no glow around it).
  bool openingOnly = false;
};

BoundedCache<SpotlightLight>& lightCache() {
  static BoundedCache<SpotlightLight> cache(12, 12'582'912);
  return cache;
}

BoundedCache<SpotlightAppearance>& appearanceCache() {
  static BoundedCache<SpotlightAppearance> cache(8, 8'388'608);
  return cache;
}

struct LightColor {
  double r = 0;
  double g = 0;
  double b = 0;

  Color tinted(double toward, double alpha) const {
    return {r + (1 - r) * toward, g + (1 - g) * toward, b + (1 - b) * toward, alpha};
  }
  Color plain(double alpha) const { return {r, g, b, alpha}; }
};

void drawRadial(GraphicsContext& context, Point center, double radius,
                const std::vector<Color>& colors, const std::vector<double>& locations) {
  const Gradient gradient = Gradient::withLocations(colors, locations);
  context.drawRadialGradient(gradient, center, 0, center, radius, GradientExtension::none);
}

double glowStrength(const Annotation& spotlight) {
  return 2 * spotlight.resolvedSpotlightGlowIntensity();
}

double fillStrength(const Annotation& spotlight) {
  if (!spotlight.shapeFilled) return 0;
  const double fill = spotlight.resolvedSpotlightFillIntensity();
  return fill * fill * fill;
}

std::shared_ptr<const SpotlightAppearance> buildAppearance(const SpotlightLight& light, double fill,
                                                           double glow) {
  auto appearance = std::make_shared<SpotlightAppearance>();
  if (fill == 1) {
    appearance->tint = light.tint;
  } else if (fill > 0) {
    appearance->tint = croppedLightImage(light.tint, 0, 0, fill);
    if (!appearance->tint) return nullptr;
  }
  const int side = glow == 0 ? lightSide : bloomSide;
  Expected<GraphicsContext, BitmapError> made = GraphicsContext::create(side, side);
  if (!made) return nullptr;
  GraphicsContext& bitmap = *made;
  bitmap.setAlpha(fill);
  bitmap.drawImage(
      glow == 0 ? Rect(0, 0, lightSide, lightSide) : Rect(128, 128, lightSide, lightSide),
      light.wash);
  if (light.bloom && glow > 0) {
    bitmap.setAlpha(std::min(glow, 1.0));
    bitmap.drawImage(Rect(0, 0, bloomSide, bloomSide), *light.bloom);
    if (glow > 1) {
      bitmap.setAlpha(glow - 1);
      bitmap.drawImage(Rect(0, 0, bloomSide, bloomSide), *light.bloom);
    }
  }
  appearance->emission = bitmap.makeImage();
  appearance->openingOnly = glow == 0;
  return appearance;
}

void drawLight(const Annotation& spotlight, GraphicsContext& context, double alpha, double radius) {
  const double fill = fillStrength(spotlight);
  const double glow = glowStrength(spotlight);
  if (fill <= 0 && glow <= 0) return;
  const std::shared_ptr<const SpotlightLight> light = spotlightLight(spotlight);
  if (!light) return;
  const Rect bounds = spotlight.bounds();
  const Rect outer = bounds.insetBy(-radius, -radius);
  context.saveGState();
  context.translateBy(outer.minX(), outer.maxY());
  context.scaleBy(1, -1);
  context.setInterpolationQuality(InterpolationQuality::medium);
  const Rect opening(radius, radius, bounds.width(), bounds.height());
  const Rect whole(0, 0, outer.width(), outer.height());

  const std::string key =
      light->key + ":" + RenderKeys::number(fill) + ":" + RenderKeys::number(glow);
  std::shared_ptr<const SpotlightAppearance> appearance = appearanceCache().find(key);
  if (!appearance) {
    appearance = buildAppearance(*light, fill, glow);
    if (appearance) {
      std::int64_t cost = imageCost(appearance->emission);
      if (appearance->tint) cost += imageCost(*appearance->tint);
      appearanceCache().insert(key, appearance, cost);
    }
  }
  if (appearance) {
    context.setAlpha(alpha);
    if (appearance->tint) {
      context.setBlendMode(BlendMode::multiply);
      context.drawImage(opening, *appearance->tint);
    }
    context.setBlendMode(BlendMode::normal);
    context.drawImage(appearance->openingOnly ? opening : whole, appearance->emission);
  } else {
    context.setBlendMode(BlendMode::multiply);
    context.setAlpha(alpha * fill);
    context.drawImage(opening, light->tint);
    context.setBlendMode(BlendMode::normal);
    context.drawImage(opening, light->wash);
    if (light->bloom && glow > 0) {
      context.setAlpha(alpha * std::min(glow, 1.0));
      context.drawImage(whole, *light->bloom);
      if (glow > 1) {
        context.setAlpha(alpha * (glow - 1));
        context.drawImage(whole, *light->bloom);
      }
    }
  }
  context.restoreGState();
}

}  // namespace

std::optional<QImage> croppedLightImage(const QImage& image, int x, int y, double alpha) {
  if (x < 0 || y < 0 || x + lightSide > image.width() || y + lightSide > image.height()) {
    return std::nullopt;
  }
  const QImage square = image.copy(x, y, lightSide, lightSide);
  if (square.isNull()) return std::nullopt;
  Expected<GraphicsContext, BitmapError> made = GraphicsContext::create(lightSide, lightSide);
  if (!made) return std::nullopt;
  GraphicsContext& bitmap = *made;
  bitmap.setBlendMode(BlendMode::copy);
  bitmap.setAlpha(alpha);
  bitmap.setInterpolationQuality(InterpolationQuality::none);
  bitmap.drawImage(Rect(0, 0, lightSide, lightSide), square);
  return bitmap.makeImage();
}

std::shared_ptr<const SpotlightLight> spotlightLight(const Annotation& spotlight) {
  const Ink ink = spotlight.resolvedShapeFillColor();
  const double intensity = spotlight.resolvedSpotlightIntensity();
  const bool lit = spotlight.shapeFilled;
  const bool glowSet = spotlight.spotlightGlowIntensity.has_value();
  const double glow = spotlight.resolvedSpotlightGlowIntensity();
  const std::string key = RenderKeys::number(ink.r) + ":" + RenderKeys::number(ink.g) + ":" +
                          RenderKeys::number(ink.b) + ":" + RenderKeys::number(intensity) + ":" +
                          RenderKeys::flag(lit) + ":" + RenderKeys::flag(glowSet) + ":" +
                          RenderKeys::flag(glow > 0);
  if (std::shared_ptr<const SpotlightLight> cached = lightCache().find(key)) return cached;
  if (RasterBudget::maximumPixels < std::int64_t(bloomSide) * bloomSide) return nullptr;

  Expected<GraphicsContext, BitmapError> made = GraphicsContext::create(bloomSide, bloomSide);
  if (!made) return nullptr;
  GraphicsContext& bitmap = *made;
  bitmap.translateBy(0, bloomSide);
  bitmap.scaleBy(1, -1);

  const LightColor color{ink.r, ink.g, ink.b};
  const double eased = intensity * (0.35 * intensity + 0.65);
  const double dim = spotlight.spotlightDimAlpha();
  const Rect disc(128, 128, lightSide, lightSide);
  const Point center(256, 256);
  const Point highlight(230.4, 220.16);
  const Rect whole(0, 0, bloomSide, bloomSide);

  auto light = std::make_shared<SpotlightLight>();
  light->key = key;

  if (glow > 0) {
    bitmap.saveGState();
    Path outside = Path::rect(whole);
    outside.addEllipse(disc);
    bitmap.clip(outside, FillRule::evenOdd);
    bitmap.setShadow(Size(0, 0), (0.22 * dim + 0.32) * 128, color.tinted(0.12, 0.9));
    bitmap.setFillColor(color.plain(eased));
    bitmap.fillEllipse(disc.insetBy(1, 1));
    bitmap.setShadow(Size(0, 0), (0.08 * dim + 0.07) * 128, color.tinted(0.35, 0.9));
    bitmap.setStrokeColor(color.plain(eased));
    bitmap.setLineWidth(4.48);
    bitmap.strokeEllipse(disc.insetBy(3.24, 3.24));
    bitmap.clearShadow();
    drawRadial(bitmap, center, 211.2,
               {color.tinted(0.1, 0.1 * eased), color.tinted(0.2, 0.035 * eased), color.plain(0)},
               {0, 0.74, 1});
    bitmap.restoreGState();
    if (lit && glowSet) {
      bitmap.saveGState();
      bitmap.clip(Path::ellipse(disc));
      drawRadial(bitmap, center, 128,
                 {color.plain(0), color.plain(0), color.tinted(0.45, 0.3 * eased)}, {0, 0.78, 1});
      bitmap.restoreGState();
    }
    light->bloom = bitmap.makeImage();
  }

  bitmap.clear(whole);
  if (lit) {
    bitmap.saveGState();
    bitmap.clip(Path::ellipse(disc));
    drawRadial(bitmap, highlight, 166.4,
               {color.tinted(0.8, 0.11 * eased), color.tinted(0.6, 0.055 * eased),
                color.tinted(0.25, 0.015 * eased)},
               {0, 0.65, 1});
    bitmap.restoreGState();
  }
  std::optional<QImage> wash = croppedLightImage(bitmap.makeImage(), 128, 128, 1);
  if (!wash) return nullptr;
  light->wash = std::move(*wash);

  bitmap.clear(whole);
  if (lit) {
    bitmap.saveGState();
    bitmap.clip(Path::ellipse(disc));
    drawRadial(bitmap, center, 128,
               {color.tinted(0.72, 0.55 * eased), color.tinted(0.2, 0.7 * eased),
                Color{ink.r, 0.96 * ink.g, 0.7 * ink.b, 0.68 * eased}},
               {0, 0.7, 1});
    drawRadial(bitmap, highlight, 153.6,
               {color.tinted(0.92, 0.24 * eased), color.tinted(0.8, 0.1 * eased), color.plain(0)},
               {0, 0.5, 1});
    drawRadial(bitmap, center, 128,
               {color.plain(0), color.plain(0),
                Color{0.62 * ink.r, 0.55 * ink.g, 0.35 * ink.b, 0.16 * eased}},
               {0, 0.74, 1});
    bitmap.restoreGState();
  }
  std::optional<QImage> tint = croppedLightImage(bitmap.makeImage(), 128, 128, 1);
  if (!tint) return nullptr;
  light->tint = std::move(*tint);

  std::int64_t cost = imageCost(light->tint) + imageCost(light->wash);
  if (light->bloom) cost += imageCost(*light->bloom);
  lightCache().insert(key, light, cost);
  return light;
}

void drawSpotlight(const Annotation& spotlight, GraphicsContext& context) {
  const Rect bounds = spotlight.bounds();
  const double radius = bounds.width() / 2;
  const double intensity = spotlight.resolvedSpotlightIntensity();
  if (!(radius > 0) || !(intensity > 0)) return;
  context.saveGState();
  const Ink ink = spotlight.resolvedShapeFillColor();
  if (ink.a > 0) {
    context.setAlpha(ink.a);
    drawLight(spotlight, context, ink.a, radius);

    const Size unit = context.convertToDeviceSpace(Size(1, 0));
    const double scale = std::max(std::hypot(unit.width, unit.height), 0.001);
    const double ring = spotlight.spotlightRingWidth();
    context.setStrokeColor(Color{ink.r, 0.9 * ink.g, 0.8 * ink.b, 0.95 * intensity});
    context.setLineWidth(std::max(ring, 2 / scale));
    context.strokeEllipse(bounds);

    const double inner = intensity * (1.5 - 0.5 * intensity);
    const bool glowSet = spotlight.spotlightGlowIntensity.has_value();
    const LightColor color{ink.r, ink.g, ink.b};
    context.setStrokeColor(color.tinted(0.92, std::min(glowSet ? 1.2 * inner : inner, 1.0)));
    context.setLineWidth(std::max(0.55 * ring, 1 / scale));
    context.strokeEllipse(bounds);
  }
  context.restoreGState();
}

void drawSpotlightDimming(std::span<const Annotation> spotlights, const CaptureSnapshot& snapshot,
                          GraphicsContext& context) {
  std::vector<const Annotation*> lit;
  double strongest = 0;
  for (const Annotation& spotlight : spotlights) {
    const double intensity = spotlight.resolvedSpotlightIntensity();
    if (!spotlight.shapeFilled || !(intensity > 0) || !(spotlight.bounds().width() > 0)) continue;
    lit.push_back(&spotlight);
    strongest = std::max(strongest, intensity);
  }
  if (lit.empty()) return;

  context.saveGState();
  const Size size = snapshot.imageSize();
  const Rect imageRect(0, 0, size.width, size.height);
  Rect area = imageRect;
  double corner = imageCornerRadius(snapshot, imageRect);
  if (snapshot.effectiveBorderStyle() && snapshot.framedBorderWidth() == 0) {
    const double inset = snapshot.borderWidth();
    area = imageRect.insetBy(inset, inset);
    corner = std::max(corner - inset, 0.0);
  }
  context.clip(area.isNull() ? Path() : Path::roundedRect(area, corner, corner));

  context.beginTransparencyLayer();
  context.setFillColor(Color{0.035, 0.07, 0.16, 0.55 * strongest});
  context.fill(imageRect);
  context.setBlendMode(BlendMode::destinationOut);
  for (const Annotation* spotlight : lit) {
    const double dim = spotlight->spotlightDimAlpha();
    const Rect bounds = spotlight->bounds();
    const Point center(bounds.midX(), bounds.midY());
    const double hole = (0.08 * dim + 1) * bounds.width() / 2;
    context.saveGState();
    context.clipToRect(Rect(center.x - hole, center.y - hole, 2 * hole, 2 * hole));
    if (hole > 0) {
      drawRadial(context, center, hole, {Color::black, Color::black, Color::black.withAlpha(0)},
                 {0, 0.88 - 0.1 * dim, 1});
    }
    context.restoreGState();
  }
  context.setBlendMode(BlendMode::normal);
  context.endTransparencyLayer();
  context.restoreGState();
}

SpotlightCacheCounts spotlightCacheCounts() {
  return {lightCache().count(), appearanceCache().count(), lightCache().builds(),
          appearanceCache().builds()};
}

}  // namespace quillmark::CompositionRenderer
