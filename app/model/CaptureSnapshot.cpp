#include "app/model/CaptureSnapshot.h"

#include "app/model/ArrowStyle.h"
#include "app/model/Background.h"
#include "app/model/CounterSizing.h"
#include "app/model/TextLayout.h"
#include "app/model/TextSizing.h"

#include <QImage>

#include <algorithm>
#include <cmath>

namespace quillmark {

namespace {

constexpr double minimumBorderWidth = 10;
constexpr double maximumStoredBorderWidth = 72;

double shorterSide(Size size) {
  return std::min(size.width, size.height);
}

// The grown side of a text box: at least `minimum`, limited by the room left
// to the canvas edge (1 point when less than a point is left).
double grownExtent(double current, double minimum, double room) {
  const double limit = room < 1 ? 1 : std::min(minimum, room);
  return std::max(current, limit);
}

double designedBorderWidth(const BackgroundBorderDesign& design, double side) {
  double width = side * design.widthAt1000 / 1000;
  width = std::max(width, design.minimumWidth);
  width = std::min(width, design.maximumWidth);
  width = std::min(width, 0.1 * side);
  if (width >= 1) width = std::min(std::round(width), 0.1 * side);
  return std::max(width, minimumBorderWidth);
}

double whiteFrameBorderWidth(double side) {
  double width = std::clamp(0.01 * side, 4.0, 24.0);
  width = std::min(width, 0.1 * side);
  width = std::min(std::round(width), 0.1 * side);
  return std::max(width, minimumBorderWidth);
}

Annotation normalizedText(Annotation annotation, Size image, double density, Rect canvas) {
  const double side = TextSizing::shortSide(image.width, image.height);
  const double storedSize = annotation.fontSize;
  const double percent =
      annotation.textSizePercent ? *annotation.textSizePercent : storedSize / side * 100;
  const double size = TextSizing::fontSize(percent, image.width, image.height, density);
  annotation.fontSize = size;
  annotation.textSizePercent = size / side * 100;

  if (annotation.resolvedTextBoxHeight()) return annotation;
  const double tolerance = std::max(std::abs(storedSize) * 1e-9, 1e-6);
  if (!(size > storedSize + tolerance) || annotation.start == annotation.end) return annotation;

  const Point start = annotation.start;
  annotation.end.x =
      start.x + grownExtent(annotation.end.x - start.x, TextSizing::initialBoxWidth(size),
                            canvas.maxX() - start.x);
  const double textHeight = std::ceil(CompositionRenderer::measuredTextSize(annotation).height);
  annotation.end.y =
      start.y + grownExtent(annotation.end.y - start.y, textHeight + 2, canvas.maxY() - start.y);
  return annotation;
}

Annotation normalizedCounter(Annotation annotation, Size image, double density) {
  const double side = TextSizing::shortSide(image.width, image.height);
  const double percent = annotation.counterSizePercent ? *annotation.counterSizePercent
                                                       : annotation.counterSize / side * 100;
  // CounterSizing::size reads a percent that is not finite as its fallback.
  const double size = CounterSizing::size(percent, image.width, image.height, density);
  annotation.counterSize = size;
  annotation.counterSizePercent = size / side * 100;
  return annotation;
}

}  // namespace

Size CaptureSnapshot::imageSize() const {
  return {image.width() / density, image.height() / density};
}

Background CaptureSnapshot::effectiveBackground() const {
  return composition.background;
}

std::optional<ImageBorderStyle> CaptureSnapshot::effectiveBorderStyle() const {
  if (composition.presentationMode != ScreenshotPresentationMode::framed ||
      !composition.borderEnabled)
    return std::nullopt;
  return composition.borderStyle;
}

std::optional<BackgroundBorderDesign> CaptureSnapshot::borderDesign() const {
  const std::optional<BackgroundBorderDesign>& design =
      quillmark::borderDesign(effectiveBackground());
  if (!design || design->style != composition.borderStyle) return std::nullopt;
  return design;
}

double CaptureSnapshot::borderWidth() const {
  const double side = shorterSide(imageSize());
  if (composition.borderWidth && std::isfinite(*composition.borderWidth)) {
    const double stored = std::clamp(*composition.borderWidth, 0.0, maximumStoredBorderWidth);
    // A fifth of the shorter side at most, though 10 points are always allowed.
    return std::min(stored, std::max(0.2 * side, minimumBorderWidth));
  }
  if (const std::optional<BackgroundBorderDesign> design = borderDesign())
    return designedBorderWidth(*design, side);
  if (composition.borderStyle == ImageBorderStyle::whiteFrame) return whiteFrameBorderWidth(side);
  return minimumBorderWidth;
}

double CaptureSnapshot::framedBorderWidth() const {
  return effectiveBorderStyle() ? borderWidth() : 0;
}

double CaptureSnapshot::contentInset() const {
  return composition.effectivePadding() + framedBorderWidth();
}

double CaptureSnapshot::widescreenExtraWidth() const {
  if (!composition.hasWidescreen()) return 0;
  const double level = composition.effectiveWidescreenLevel();
  // A tenth of the shorter side per level, rounded up to whole pixels.
  const double width = std::ceil(density * shorterSide(imageSize()) * level / 10) / density;
  return std::isfinite(width) ? width : 0;
}

Size CaptureSnapshot::canvasSize() const {
  const Size image = imageSize();
  const double inset = contentInset();
  const double extra = widescreenExtraWidth();
  return {image.width + 2 * (inset + extra), image.height + 2 * inset};
}

Point CaptureSnapshot::imageOrigin() const {
  const Size image = imageSize();
  const Size canvas = canvasSize();
  const double alignment = rawValue(composition.effectiveWidescreenAlignment());
  return {(canvas.width - image.width) / 2 + widescreenExtraWidth() * (alignment - 1),
          (canvas.height - image.height) / 2};
}

Rect CaptureSnapshot::imageFrame() const {
  return Rect(imageOrigin(), imageSize());
}

Rect CaptureSnapshot::canvasBounds() const {
  const Point origin = imageOrigin();
  return Rect(Point{-origin.x, -origin.y}, canvasSize());
}

Annotation CaptureSnapshot::normalizedAnnotation(const Annotation& annotation) const {
  switch (annotation.tool) {
    case Tool::arrow: {
      Annotation normalized = annotation;
      normalized.arrowWidth = ArrowStyle::clampedWidth(annotation.arrowWidth);
      return normalized;
    }
    case Tool::text:
      return normalizedText(annotation, imageSize(), density, canvasBounds());
    case Tool::counter:
      return normalizedCounter(annotation, imageSize(), density);
    case Tool::rectangle:
    case Tool::circle: {
      Annotation normalized = annotation;
      // Absent means solid.
      if (normalized.shapeBorderStyle == ShapeBorderStyle::solid)
        normalized.shapeBorderStyle.reset();
      return normalized;
    }
    case Tool::redact:
      return annotation.withResolvedRedactionColor();
    case Tool::spotlight:
    case Tool::highlight:
    case Tool::freehand:
      return annotation;
  }
  return annotation;
}

std::vector<Annotation> CaptureSnapshot::normalizedAnnotations() const {
  std::vector<Annotation> normalized;
  normalized.reserve(annotations.size());
  for (const Annotation& annotation : annotations)
    normalized.push_back(normalizedAnnotation(annotation));
  return normalized;
}

double CaptureSnapshot::annotationOutset(const Annotation& annotation) const {
  switch (annotation.tool) {
    case Tool::arrow: {
      // A stored stroke scale sizes the border; without one it is one pixel per point.
      const double scale = annotation.strokeScale ? annotation.resolvedStrokeScale() : 1 / density;
      return annotation.resolvedArrowBorderWidth() * scale;
    }
    case Tool::text:
      return normalizedAnnotation(annotation).textOutlineWidth(density);
    case Tool::rectangle:
    case Tool::circle:
    case Tool::redact:
      return 0;
    case Tool::counter:
    case Tool::spotlight:
    case Tool::highlight:
    case Tool::freehand:
      return standardOutset();
  }
  return 0;
}

double CaptureSnapshot::standardOutset() const {
  return 5 / density;
}

std::string CaptureSnapshot::cacheKey() const {
  return id.string() + "-" + std::to_string(revision) + "-true";
}

}  // namespace quillmark
