#include "app/model/Annotation.h"

#include "app/model/ArrowStyle.h"
#include "app/model/Clamping.h"
#include "app/model/FreehandSmoothing.h"
#include "app/model/FreehandStroke.h"
#include "app/model/HighlightStyleDefaults.h"
#include "app/model/RedactStyle.h"
#include "app/model/SpotlightStyle.h"
#include "app/model/TextRotation.h"
#include "platform/text/FontRegistry.h"

#include <algorithm>
#include <cmath>

namespace quillmark {

namespace {

// Points beyond this in either coordinate are dropped before anything uses them.
constexpr double coordinateLimit = 1'000'000;
constexpr std::size_t maximumHighlightRects = 1024;

double resolved(const std::optional<double>& value, double absent, double notFinite, double minimum,
                double maximum) {
  if (!value) return absent;
  return clampedNumber(*value, minimum, maximum, notFinite);
}

bool isRectangleOrCircle(Tool tool) {
  return tool == Tool::rectangle || tool == Tool::circle;
}

bool usableFreehandPoint(Point point) {
  return std::isfinite(point.x) && std::isfinite(point.y) && std::abs(point.x) <= coordinateLimit &&
         std::abs(point.y) <= coordinateLimit;
}

// The larger of two lengths; a NaN second length loses, as a plain comparison
// has it.
double longer(double first, double second) {
  return second >= first ? second : first;
}

AnnotationShadow derivedShadow(ShadowElevation elevation, double blur = 12, double distance = 4,
                               double opacity = AnnotationShadow::defaultOpacity) {
  AnnotationShadow shadow = AnnotationShadow::defaultShadow;
  shadow.elevation = elevation;
  shadow.blur = blur;
  shadow.distance = distance;
  shadow.opacity = opacity;
  return shadow;
}

ShadowElevation textBannerElevation(TextBannerStyle banner) {
  switch (banner) {
    case TextBannerStyle::tape:
    case TextBannerStyle::cornerFold:
      return ShadowElevation::sticker;
    case TextBannerStyle::shadow:
      return ShadowElevation::floating;
    case TextBannerStyle::white:
    case TextBannerStyle::caption:
    case TextBannerStyle::pill:
    case TextBannerStyle::warning:
    case TextBannerStyle::filled:
    case TextBannerStyle::gradientFill:
    case TextBannerStyle::holographic:
      return ShadowElevation::subtle;
    default:
      return ShadowElevation::none;
  }
}

std::optional<FontFace> fontFace(const QString& name) {
  return FontRegistry::face(name);
}

}  // namespace

Annotation::Annotation(Tool tool, Point start, Point end)
    : id(Uuid::random()), tool(tool), start(start), end(end) {}

Annotation::Annotation(UninitialisedIdentity) : tool(Tool::arrow) {}

double Annotation::resolvedFreehandOpacity() const {
  return resolved(freehandOpacity, 1, 1, 0, 1);
}

double Annotation::resolvedFreehandSmoothing() const {
  return resolved(freehandSmoothing, 0, 0, 0, 1);
}

FreehandInkStyle Annotation::resolvedFreehandStyle() const {
  return freehandStyle.value_or(FreehandInkStyle::pen);
}

FreehandMode Annotation::resolvedFreehandMode() const {
  return freehandMode.value_or(FreehandMode::freehand);
}

Ink Annotation::resolvedFreehandGlowColor() const {
  return freehandGlowColor.value_or(color);
}

Ink Annotation::resolvedFreehandInnerColor() const {
  return freehandInnerColor.value_or(Ink::white);
}

Ink Annotation::resolvedHighlightColor() const {
  return highlightColor.value_or(HighlightStyleDefaults::color);
}

double Annotation::resolvedHighlightIntensity() const {
  return HighlightStyleDefaults::clampedIntensity(
      highlightIntensity.value_or(HighlightStyleDefaults::intensity));
}

HighlightStyle Annotation::resolvedHighlightStyle() const {
  return highlightStyle.value_or(HighlightStyle::clean);
}

bool Annotation::resolvedHighlightSnap() const {
  return highlightSnap.value_or(true);
}

double Annotation::resolvedTextBackdropRounding() const {
  return resolved(textBackdropRounding, 0.2, 0, 0, 1);
}

double Annotation::resolvedArrowCurvature() const {
  return clampedNumber(arrowCurvature, 0, 0.6, 0.22);
}

double Annotation::resolvedArrowStraighten() const {
  return clampedNumber(arrowStraighten, 0, 1, 0);
}

double Annotation::resolvedArrowGlowAmount() const {
  return resolved(arrowGlowAmount, 1, 1, 0, 1);
}

bool Annotation::resolvedArrowStrokeVisible() const {
  return arrowStrokeVisible.value_or(true);
}

double Annotation::resolvedArrowRotation() const {
  return resolved(arrowRotation, 0, 0, -90, 90);
}

double Annotation::resolvedCounterShadow() const {
  return clampedNumber(counterShadow, 0, 2, 0);
}

double Annotation::resolvedCounterRotation() const {
  return TextRotation::snapped(counterRotation);
}

double Annotation::resolvedTextRotation() const {
  return TextRotation::snapped(textRotation);
}

Ink Annotation::resolvedShapeFillColor() const {
  return shapeFillColor.value_or(shapeColor);
}

ShapeBorderStyle Annotation::resolvedShapeBorderStyle() const {
  return shapeBorderStyle.value_or(ShapeBorderStyle::solid);
}

double Annotation::resolvedRectangleRounding() const {
  if (tool != Tool::rectangle && tool != Tool::redact && tool != Tool::highlight) return 0;
  return clampedNumber(rectangleRounding, 0, 1, 0);
}

double Annotation::resolvedShapeGlow() const {
  if (!isRectangleOrCircle(tool) && tool != Tool::freehand) return 0;
  return resolved(shapeGlow, 0, 0, 0, 1);
}

double Annotation::resolvedShapeOpacity() const {
  if (!isRectangleOrCircle(tool)) return 1;
  return resolved(shapeOpacity, 1, 1, 0, 1);
}

double Annotation::resolvedShapeShadow() const {
  if (!isRectangleOrCircle(tool)) return 0;
  return clampedNumber(shapeShadow, 0, 1, 0);
}

double Annotation::resolvedRedactionPadding() const {
  return clampedNumber(redactionPadding, 0, 32, 0);
}

double Annotation::resolvedRedactionPatternSize() const {
  return RedactStyle::clampedPatternSize(
      redactionPatternSize.value_or(RedactStyle::defaultPatternSize));
}

bool Annotation::resolvedRedactionShowsLabel() const {
  return redactionShowsLabel.value_or(redactionTreatment == RedactionTreatment::labeled);
}

double Annotation::resolvedRedactionTextSize() const {
  return RedactStyle::clampedTextSize(redactionTextSize.value_or(RedactStyle::defaultTextSize));
}

double Annotation::resolvedSpotlightIntensity() const {
  return SpotlightStyle::clampedIntensity(spotlightIntensity);
}

double Annotation::resolvedSpotlightFillIntensity() const {
  if (!spotlightFillIntensity) return 1;
  return SpotlightStyle::clampedFillIntensity(*spotlightFillIntensity);
}

double Annotation::resolvedSpotlightGlowIntensity() const {
  if (!spotlightGlowIntensity) return SpotlightStyle::defaultGlowIntensity;
  return SpotlightStyle::clampedFillIntensity(*spotlightGlowIntensity);
}

double Annotation::resolvedSpotlightZoom() const {
  return SpotlightStyle::clampedZoom(spotlightZoom);
}

double Annotation::resolvedStrokeScale() const {
  if (!strokeScale || !std::isfinite(*strokeScale) || *strokeScale <= 0) return 1;
  return *strokeScale;
}

bool Annotation::effectiveBold() const {
  if (bold) return *bold;
  const std::optional<FontFace> face = fontFace(fontName);
  return face && face->bold();
}

bool Annotation::effectiveItalic() const {
  if (italic) return *italic;
  const std::optional<FontFace> face = fontFace(fontName);
  return face && face->italic;
}

double Annotation::length() const {
  return std::hypot(end.x - start.x, end.y - start.y);
}

double Annotation::currentShapeSize() const {
  const Rect box = bounds();
  const double side = longer(box.width(), box.height());
  return side > 0 ? side : shapeSize;
}

double Annotation::referenceShapeSize() const {
  if (originalShapeSize && std::isfinite(*originalShapeSize) && *originalShapeSize > 0) {
    return *originalShapeSize;
  }
  const double current = currentShapeSize();
  return current > 1 ? current : 1;
}

double Annotation::clampedScaledShapeWidth() const {
  return clampedNumber(shapeWidth, 1, 64, 8) * resolvedStrokeScale();
}

double Annotation::scaledArrowWidth() const {
  return ArrowStyle::clampedWidth(arrowWidth) * resolvedStrokeScale();
}

double Annotation::resolvedArrowBorderWidth() const {
  if (arrowBorder.a == 0) return 0;
  return ArrowStyle::clampedBorderWidth(arrowBorderWidth);
}

double Annotation::arrowBend() const {
  const double bend = resolvedArrowCurvature() * (1 - resolvedArrowStraighten());
  return flipCurve ? -bend : bend;
}

double Annotation::shapeGlowRadius() const {
  if (!isRectangleOrCircle(tool) && tool != Tool::freehand) return 0;
  if (!shapeGlow || !std::isfinite(*shapeGlow) || *shapeGlow < 0) return 0;
  return std::min(*shapeGlow, 1.0) * 3;
}

Rect Annotation::bounds() const {
  if (tool == Tool::freehand) {
    if (resolvedFreehandMode() != FreehandMode::straightLine && freehandEllipse &&
        freehandEllipse->isValid() && freehandEllipse->isFullBlend()) {
      return freehandEllipse->bounds().offsetBy(start.x, start.y);
    }
    const std::vector<Point> points = renderedFreehandPoints();
    double minimumX = points.front().x;
    double maximumX = minimumX;
    double minimumY = points.front().y;
    double maximumY = minimumY;
    for (Point point : points) {
      minimumX = std::min(minimumX, point.x);
      maximumX = std::max(maximumX, point.x);
      minimumY = std::min(minimumY, point.y);
      maximumY = std::max(maximumY, point.y);
    }
    return Rect(start.x + minimumX, start.y + minimumY, maximumX - minimumX, maximumY - minimumY);
  }

  const double dx = end.x - start.x;
  const double dy = end.y - start.y;
  if (isElliptical(tool)) {
    // A square that grows from start in the direction of the drag.
    const double side = longer(std::abs(dx), std::abs(dy));
    return Rect(dx < 0 ? start.x - side : start.x, dy < 0 ? start.y - side : start.y, side, side);
  }
  const double width = std::abs(dx);
  const double height = std::abs(dy);
  return Rect(dx < 0 ? start.x - width : start.x, dy < 0 ? start.y - height : start.y, width,
              height);
}

std::vector<Point> Annotation::renderedFreehandPoints() const {
  const bool straightLine = resolvedFreehandMode() == FreehandMode::straightLine;
  std::vector<Point> fallback;
  const std::vector<Point>* source = nullptr;
  if (!straightLine && freehandProcessedPoints) {
    source = &*freehandProcessedPoints;
  } else if (freehandPoints) {
    source = &*freehandPoints;
  } else {
    fallback = {Point{0, 0}, Point{end.x - start.x, end.y - start.y}};
    source = &fallback;
  }

  const std::size_t count =
      std::min(source->size(), std::size_t(FreehandStroke::maximumPointCount));
  std::vector<Point> kept;
  kept.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    if (usableFreehandPoint((*source)[i])) kept.push_back((*source)[i]);
  }
  if (kept.empty()) kept.push_back(Point{0, 0});
  if (straightLine) return {Point{0, 0}, FreehandStroke::axisLocked(kept.back())};
  return kept;
}

std::vector<Rect> Annotation::highlightRectsInImage() const {
  const Rect box = bounds();
  if (!highlightRects || highlightRects->empty()) return {box};

  const Rect unitSquare(0, 0, 1, 1);
  const std::size_t count = std::min(highlightRects->size(), maximumHighlightRects);
  std::vector<Rect> result;
  result.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const Rect& stored = (*highlightRects)[i];
    if (!std::isfinite(stored.minX()) || !std::isfinite(stored.minY()) ||
        !std::isfinite(stored.width()) || !std::isfinite(stored.height())) {
      continue;
    }
    const Rect unit = stored.intersection(unitSquare);
    if (unit.isNull() || unit.isEmpty()) continue;
    result.emplace_back(box.minX() + unit.minX() * box.width(),
                        box.minY() + unit.minY() * box.height(), unit.width() * box.width(),
                        unit.height() * box.height());
  }
  return result;
}

AnnotationShadow Annotation::effectiveShadow() const {
  if (shadow) return *shadow;
  switch (tool) {
    case Tool::arrow:
      return derivedShadow(arrowShadow ? ShadowElevation::subtle : ShadowElevation::none);
    case Tool::text:
      return derivedShadow(textBannerElevation(textBanner));
    case Tool::counter: {
      const double c = counterShadow;
      if (std::isfinite(c) && c >= 2) return derivedShadow(ShadowElevation::custom, 24, 8, 0.28);
      if (std::isfinite(c) && c > 0) {
        return derivedShadow(ShadowElevation::custom, 12 * c, 4 * c, 0.14 * c);
      }
      return derivedShadow(ShadowElevation::none);
    }
    case Tool::rectangle:
    case Tool::circle: {
      const double f = shapeShadow;
      if (std::isfinite(f) && f >= 1) return derivedShadow(ShadowElevation::custom, 28, 12, 0.14);
      if (std::isfinite(f) && f > 0) {
        return derivedShadow(ShadowElevation::custom, 28 * f, 12 * f, 0.14 * f);
      }
      return derivedShadow(ShadowElevation::none);
    }
    case Tool::spotlight:
    case Tool::redact:
    case Tool::highlight:
    case Tool::freehand:
      break;
  }
  return derivedShadow(ShadowElevation::none);
}

AnnotationShadow Annotation::renderedShadow() const {
  AnnotationShadow result = effectiveShadow();
  if (tool != Tool::freehand) return result;
  const std::optional<double> intensity = result.intensity;
  if (!intensity || !std::isfinite(*intensity)) {
    result.intensity = 3;
  } else if (*intensity < 0) {
    result.intensity = 0;
  } else if (*intensity >= 15) {
    result.intensity = 15;
  } else {
    result.intensity = std::min(3 * *intensity, 15.0);
  }
  return result;
}

void Annotation::refreshFreehandProcessing() {
  freehandProcessedPoints.reset();
  freehandEllipse.reset();
  freehandSmoothingVersion = FreehandSmoothing::currentVersion;
  if (tool != Tool::freehand) return;

  const double smoothing = freehandSmoothing.value_or(0);
  if (!std::isfinite(smoothing) || smoothing <= 0) return;
  FreehandProcessing processed =
      FreehandSmoothing::process(renderedFreehandPoints(), std::min(smoothing, 1.0));
  freehandProcessedPoints = std::move(processed.points);
  freehandEllipse = processed.ellipse;
}

void Annotation::setHighlightRects(const std::vector<Rect>& rectangles) {
  Rect united = Rect::null();
  for (const Rect& rectangle : rectangles) united = united.unionWith(rectangle);
  if (united.isNull() || !(united.width() > 0) || !(united.height() > 0)) {
    highlightRects.reset();
    return;
  }

  const double minimumX = united.minX();
  const double minimumY = united.minY();
  const double width = united.width();
  const double height = united.height();
  start = Point{minimumX, minimumY};
  end = Point{united.maxX(), united.maxY()};
  std::vector<Rect> unit;
  unit.reserve(rectangles.size());
  for (const Rect& rectangle : rectangles) {
    unit.emplace_back((rectangle.minX() - minimumX) / width, (rectangle.minY() - minimumY) / height,
                      rectangle.width() / width, rectangle.height() / height);
  }
  highlightRects = std::move(unit);
}

double Annotation::clampedFraction(const std::optional<double>& value, double fallback) {
  if (!value || !std::isfinite(*value)) return fallback;
  return clampedNumber(*value, 0, 1, fallback);
}

}  // namespace quillmark
