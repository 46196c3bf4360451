#include "app/model/Annotation.h"

#include "app/model/ArrowAppearance.h"
#include "app/model/Clamping.h"
#include "app/model/PresetChangeLists.h"
#include "app/model/RedactStyle.h"
#include "app/model/TextRotation.h"
#include "app/model/ToolStyleChange.h"

#include <cmath>
#include <numbers>

namespace quillmark {

namespace {

using Kind = ToolStyleChange::Kind;

bool isRectangleOrCircle(Tool tool) {
  return tool == Tool::rectangle || tool == Tool::circle;
}

bool isRoundedBox(Tool tool) {
  return tool == Tool::rectangle || tool == Tool::redact || tool == Tool::highlight;
}

// The only cases that act on a redaction, after its normalisation.
bool actsOnRedaction(Kind kind) {
  switch (kind) {
    case Kind::redactionPatternSize:
    case Kind::redactionShowsLabel:
    case Kind::redactionLabelText:
    case Kind::redactionCustomColor:
    case Kind::redactionTextSize:
    case Kind::shapeSize:
    case Kind::rectangleRounding:
    case Kind::redactionTreatment:
    case Kind::redactionColor:
    case Kind::redactionPadding:
      return true;
    default:
      return false;
  }
}

Ink opaque(const Ink& ink) {
  return Ink::opaque(ink.r, ink.g, ink.b);
}

// The growth of a spotlight's size with its zoom.
double zoomGrowth(double zoom) {
  if (zoom <= 2) return 1;
  if (zoom < 3) return 1 + 0.25 * std::log2(zoom - 1);
  return 1.25;
}

void applyShapeSize(Annotation& a, double value) {
  double s = std::isfinite(value) ? value : 60;
  if (s < 1) s = 1;
  const Rect box = a.bounds();
  const double width = box.width();
  const double height = box.height();
  const double longer = height > width ? height : width;
  if (isRoundedBox(a.tool) || a.tool == Tool::circle) {
    // The first resize remembers the drawn size.
    if (!a.originalShapeSize) a.originalShapeSize = longer > 0 ? a.currentShapeSize() : s;
  }
  double newWidth = s;
  double newHeight = s;
  if (longer > 0) {
    newWidth = s * width / longer;
    newHeight = s * height / longer;
  }
  const double dx = a.end.x < a.start.x ? -newWidth : newWidth;
  const double dy = a.end.y < a.start.y ? -newHeight : newHeight;
  a.start = Point{box.midX() - dx / 2, box.midY() - dy / 2};
  a.end = Point{a.start.x + dx, a.start.y + dy};
  a.shapeSize = s;
}

void applyArrowLength(Annotation& a, double value) {
  if (a.tool != Tool::arrow || !std::isfinite(value)) return;
  const double current = a.length();
  // An arrow with coordinates that are not finite has no length to scale.
  if (!std::isfinite(current) || !(current > 0)) return;
  const double target = value > 1 ? value : 1;
  if (!(std::abs(target - current) > 1e-6)) return;
  if (!a.arrowOriginalLength) a.arrowOriginalLength = current;
  const Point middle{(a.start.x + a.end.x) / 2, (a.start.y + a.end.y) / 2};
  const double k = target / current;
  a.start = Point{middle.x + (a.start.x - middle.x) * k, middle.y + (a.start.y - middle.y) * k};
  a.end = Point{middle.x + (a.end.x - middle.x) * k, middle.y + (a.end.y - middle.y) * k};
}

void applyArrowRotation(Annotation& a, double value) {
  if (a.tool != Tool::arrow || !std::isfinite(value)) return;
  const double length = a.length();
  if (!std::isfinite(length) || !(length > 0)) return;
  // Steps of 9 degrees; std::round keeps the value a double and rounds
  // halves away from zero.
  const double target = clampedNumber(std::round(value / 9) * 9, -90, 90, 0);
  const double current = a.resolvedArrowRotation();
  if (target == current) return;
  constexpr double degrees = 180 / std::numbers::pi;
  const double direction =
      std::fmod(std::atan2(a.start.y - a.end.y, a.end.x - a.start.x) * degrees + 360, 360);
  const double turned = (target + direction - current) / degrees;
  const Point middle{(a.start.x + a.end.x) / 2, (a.start.y + a.end.y) / 2};
  const double half = length / 2;
  a.start = Point{middle.x - half * std::cos(turned), middle.y + half * std::sin(turned)};
  a.end = Point{middle.x + half * std::cos(turned), middle.y - half * std::sin(turned)};
  if (target == 0) {
    a.arrowRotation.reset();
  } else {
    a.arrowRotation = target;
  }
}

void applySpotlightZoom(Annotation& a, double value) {
  if (a.tool != Tool::spotlight) return;
  double zoom = std::isfinite(value) ? value : 1;
  if (zoom < 1) zoom = 1;
  const double current = a.resolvedSpotlightZoom();
  const double oldGrowth = std::isfinite(current) && current >= 1 ? zoomGrowth(current) : 1;
  const double ratio = zoomGrowth(zoom) / oldGrowth;
  if (ratio != 1) applyShapeSize(a, ratio * a.currentShapeSize());
  a.spotlightZoom = zoom < 3 ? zoom : 3;
}

void applyColor(Annotation& a, const Ink& ink) {
  switch (a.tool) {
    case Tool::arrow:
    case Tool::text:
    case Tool::freehand:
      a.color = ink;
      break;
    case Tool::rectangle:
    case Tool::circle:
    case Tool::spotlight:
      a.shapeColor = ink;
      break;
    case Tool::counter:
      a.counterBackground = ink;
      break;
    case Tool::highlight:
      a.highlightColor = ink;
      break;
    case Tool::redact:
      break;
  }
}

}  // namespace

void Annotation::apply(const ToolStyleChange& change) {
  if (tool == Tool::redact) {
    *this = withResolvedRedactionColor();
    if (!actsOnRedaction(change.kind())) return;
  }

  const auto number = [&change] { return change.valueAs<double>(); };
  const auto flag = [&change] { return change.valueAs<bool>(); };
  const auto optionalInk = [&change] { return change.valueAs<std::optional<Ink>>(); };
  const auto colour = [&change] { return change.valueAs<Ink>(); };

  switch (change.kind()) {
    case Kind::freehandStyle:
      freehandStyle = change.valueAs<FreehandInkStyle>();
      break;
    case Kind::freehandMode:
      freehandMode = change.valueAs<FreehandMode>();
      if (*freehandMode == FreehandMode::freehand) refreshFreehandProcessing();
      break;
    case Kind::freehandOpacity:
      freehandOpacity = clampedNumber(number(), 0, 1, 1);
      break;
    case Kind::freehandSmoothing:
      freehandSmoothing = clampedNumber(number(), 0, 1, 0.75);
      refreshFreehandProcessing();
      break;
    case Kind::freehandGlowColor:
      freehandGlowColor = optionalInk();
      break;
    case Kind::freehandInnerColor:
      freehandInnerColor = optionalInk();
      break;
    case Kind::redactionPatternSize:
      redactionPatternSize = clampedNumber(number(), 0, 1, 0.5);
      break;
    case Kind::redactionShowsLabel:
      redactionShowsLabel = flag();
      break;
    case Kind::redactionLabelText:
      redactionLabelText = RedactStyle::sanitizedLabelText(change.valueAs<QString>());
      break;
    case Kind::redactionCustomColor: {
      std::optional<Ink> custom = optionalInk();
      if (custom) custom = opaque(*custom);
      redactionCustomColor = custom;
      if (tool == Tool::redact) {
        const Ink settled = custom ? *custom : opaque(ink(redactionColor));
        shapeColor = settled;
        shapeFillColor = settled;
      }
      break;
    }
    case Kind::redactionTextSize:
      redactionTextSize = clampedNumber(number(), 0.15, 1.5, 1);
      break;
    case Kind::highlightColor:
      highlightColor = colour();
      break;
    case Kind::highlightIntensity:
      highlightIntensity = clampedNumber(number(), 0.05, 1, 0.35);
      break;
    case Kind::highlightStyle:
      highlightStyle = change.valueAs<HighlightStyle>();
      break;
    case Kind::highlightSnap:
      highlightSnap = flag();
      break;
    case Kind::bannerColors: {
      normalizeLockCardTitle();
      const BannerColors& colors = change.valueAs<BannerColors>();
      bannerTextColor = colors.text;
      bannerBackgroundColor = colors.background;
      break;
    }
    case Kind::bannerTitleColor:
      normalizeLockCardTitle();
      bannerTitleColor = optionalInk();
      break;
    case Kind::bannerIconColor:
      bannerIconColor = optionalInk();
      break;
    case Kind::bannerIcon:
      bannerIcon = change.valueAs<std::optional<BannerIcon>>();
      break;
    case Kind::bannerIconVisible:
      bannerIconVisible = flag();
      break;
    case Kind::bannerBorderColor:
      bannerBorderColor = optionalInk();
      break;
    case Kind::textBackdrop: {
      const std::optional<Ink> backdrop = optionalInk();
      if (backdrop && backdrop->a > 0) {
        textBackdrop = backdrop;
      } else {
        textBackdrop.reset();
      }
      break;
    }
    case Kind::textBackdropRounding: {
      const double rounding = clampedNumber(number(), 0, 1, 0);
      // An unchanged rounding leaves an absent field absent.
      if (rounding != clampedNumber(textBackdropRounding.value_or(0.2), 0, 1, 0)) {
        textBackdropRounding = rounding;
      }
      break;
    }
    case Kind::handwritingWeight:
      handwritingBold = change.valueAs<std::optional<bool>>();
      break;
    case Kind::shapeBorderStyle:
      if (isRectangleOrCircle(tool)) {
        const ShapeBorderStyle style = change.valueAs<ShapeBorderStyle>();
        if (style == ShapeBorderStyle::solid) {
          shapeBorderStyle.reset();
        } else {
          shapeBorderStyle = style;
        }
      }
      break;
    case Kind::shapeKind: {
      const Tool kind = change.valueAs<Tool>();
      if (isRectangleOrCircle(tool) && isRectangleOrCircle(kind)) tool = kind;
      break;
    }
    case Kind::shapeGlow:
      if (isRectangleOrCircle(tool) || tool == Tool::freehand) {
        shapeGlow = clampedNumber(number(), 0, 1, 0);
      }
      break;
    case Kind::shapeOpacity:
      if (isRectangleOrCircle(tool)) shapeOpacity = clampedNumber(number(), 0, 1, 1);
      break;
    case Kind::shadow:
      shadow = change.valueAs<std::optional<AnnotationShadow>>();
      break;
    case Kind::arrowGlowColor:
      arrowGlowColor = optionalInk();
      break;
    case Kind::arrowGlowAmount:
      arrowGlowAmount = clampedNumber(number(), 0, 1, 1);
      break;
    case Kind::arrowStroke:
      if (flag()) {
        arrowStrokeVisible.reset();
      } else {
        arrowStrokeVisible = false;
      }
      break;
    case Kind::arrowLength:
      applyArrowLength(*this, number());
      break;
    case Kind::arrowRotation:
      applyArrowRotation(*this, number());
      break;
    case Kind::arrowPreset:
      arrowPreset = change.valueAs<ArrowPreset>();
      break;
    case Kind::arrowPath:
      arrowPathStyle = change.valueAs<ArrowPathStyle>();
      break;
    case Kind::arrowCurvature:
      arrowCurvature = clampedNumber(number(), 0, 0.6, 0.22);
      break;
    case Kind::arrowStraighten:
      arrowStraighten = clampedNumber(number(), 0, 1, 0);
      break;
    case Kind::arrowShadow:
      arrowShadow = flag();
      shadow.reset();
      break;
    case Kind::arrowGlow:
      arrowGlow = flag();
      break;
    case Kind::color:
      applyColor(*this, colour());
      break;
    case Kind::font:
      // Absent flags keep the look of the old font.
      if (!bold) bold = effectiveBold();
      if (!italic) italic = effectiveItalic();
      fontName = change.valueAs<QString>();
      break;
    // The sizes and widths below are stored as given, but a number that is not
    // finite is refused: it would make the annotation impossible to encode.
    case Kind::size:
      if (!std::isfinite(number())) break;
      if (tool == Tool::counter) {
        counterSize = number();
        counterSizePercent.reset();
      } else {
        fontSize = number();
        textSizePercent.reset();
      }
      break;
    case Kind::textScale:
      if (std::isfinite(number())) textSizePercent = number();
      break;
    case Kind::counterScale:
      if (std::isfinite(number())) counterSizePercent = number();
      break;
    case Kind::width:
      if (tool == Tool::freehand) {
        shapeWidth = clampedNumber(number(), 1, 64, 8);
      } else if (tool == Tool::arrow) {
        arrowWidth = clampedNumber(number(), 3, 72, 30);
      } else if (std::isfinite(number())) {
        shapeWidth = number();
      }
      break;
    case Kind::head:
      arrowHead = change.valueAs<ArrowHeadStyle>();
      break;
    case Kind::flipCurve:
      flipCurve = flag();
      break;
    case Kind::fadeTail:
      fadeTail = flag();
      break;
    case Kind::filled:
      shapeFilled = flag();
      break;
    case Kind::foreground:
      counterForeground = colour();
      break;
    case Kind::counterBorder:
      counterBorder = colour();
      break;
    case Kind::counterBorderWidth:
      if (std::isfinite(number())) counterBorderWidth = number();
      break;
    case Kind::counterTreatment:
      counterTreatment = change.valueAs<CounterTreatment>();
      break;
    case Kind::counterShadow:
      counterShadow = clampedNumber(number(), 0, 2, 0);
      shadow.reset();
      break;
    case Kind::counterRotation:
      counterRotation = TextRotation::snapped(number());
      break;
    case Kind::shapeFillColor:
      shapeFillColor = colour();
      break;
    case Kind::shapeSize:
      applyShapeSize(*this, number());
      break;
    case Kind::rectangleRounding:
      if (isRoundedBox(tool)) rectangleRounding = clampedNumber(number(), 0, 1, 0);
      break;
    case Kind::shapeShadow:
      if (isRectangleOrCircle(tool)) {
        shapeShadow = clampedNumber(number(), 0, 1, 0);
        shadow.reset();
      }
      break;
    case Kind::bold:
      bold = flag();
      break;
    case Kind::italic:
      italic = flag();
      break;
    case Kind::underline:
      underline = flag();
      break;
    case Kind::banner:
      textBanner = change.valueAs<TextBannerStyle>();
      break;
    case Kind::textAlignment:
      textAlignment = change.valueAs<TextAlignment>();
      break;
    case Kind::bannerGradient:
      bannerGradient = change.valueAs<TextBannerGradient>();
      break;
    case Kind::redactionTreatment:
      if (redactionTreatment == RedactionTreatment::labeled && !redactionShowsLabel) {
        redactionShowsLabel = true;
      }
      redactionTreatment = change.valueAs<RedactionTreatment>();
      break;
    case Kind::redactionColor:
      redactionColor = change.valueAs<RedactionColor>();
      redactionCustomColor.reset();
      if (tool == Tool::redact) {
        shapeColor = opaque(ink(redactionColor));
        shapeFillColor = shapeColor;
      }
      break;
    case Kind::redactionPadding:
      redactionPadding = clampedNumber(number(), 0, 32, 0);
      break;
    case Kind::spotlightIntensity:
      spotlightIntensity = clampedNumber(number(), 0.15, 1, 0.7);
      break;
    case Kind::spotlightFillIntensity:
      spotlightFillIntensity = clampedNumber(number(), 0, 1, 0.5);
      break;
    case Kind::spotlightGlowIntensity:
      spotlightGlowIntensity = clampedNumber(number(), 0, 1, 0.5);
      break;
    case Kind::spotlightZoom:
      applySpotlightZoom(*this, number());
      break;
    case Kind::textRotation:
      textRotation = TextRotation::snapped(number());
      break;
    case Kind::arrowBorder:
      arrowBorder = colour();
      break;
    case Kind::arrowBorderWidth:
      arrowBorderWidth = clampedNumber(number(), 0, 48, 5);
      break;
  }
}

void Annotation::apply(std::span<const ToolStyleChange> changes) {
  for (const ToolStyleChange& change : changes) apply(change);
}

void Annotation::apply(const ArrowAppearance& appearance) {
  apply(styleChanges(appearance));
}

}  // namespace quillmark
