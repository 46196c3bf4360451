#include "app/model/ToolStyleChange.h"

#include "app/model/Annotation.h"
#include "app/model/ArrowStyle.h"

#include <utility>

namespace quillmark {

ToolStyleChange::ToolStyleChange(Kind kind, Value value)
    : m_kind(kind), m_value(std::move(value)) {}

ToolStyleChange ToolStyleChange::freehandStyle(FreehandInkStyle style) {
  return ToolStyleChange(Kind::freehandStyle, Value(std::in_place_type<FreehandInkStyle>, style));
}

ToolStyleChange ToolStyleChange::freehandMode(FreehandMode mode) {
  return ToolStyleChange(Kind::freehandMode, Value(std::in_place_type<FreehandMode>, mode));
}

ToolStyleChange ToolStyleChange::freehandOpacity(double opacity) {
  return ToolStyleChange(Kind::freehandOpacity, Value(std::in_place_type<double>, opacity));
}

ToolStyleChange ToolStyleChange::freehandSmoothing(double smoothing) {
  return ToolStyleChange(Kind::freehandSmoothing, Value(std::in_place_type<double>, smoothing));
}

ToolStyleChange ToolStyleChange::freehandGlowColor(std::optional<Ink> color) {
  return ToolStyleChange(Kind::freehandGlowColor,
                         Value(std::in_place_type<std::optional<Ink>>, color));
}

ToolStyleChange ToolStyleChange::freehandInnerColor(std::optional<Ink> color) {
  return ToolStyleChange(Kind::freehandInnerColor,
                         Value(std::in_place_type<std::optional<Ink>>, color));
}

ToolStyleChange ToolStyleChange::redactionPatternSize(double size) {
  return ToolStyleChange(Kind::redactionPatternSize, Value(std::in_place_type<double>, size));
}

ToolStyleChange ToolStyleChange::redactionShowsLabel(bool shows) {
  return ToolStyleChange(Kind::redactionShowsLabel, Value(std::in_place_type<bool>, shows));
}

ToolStyleChange ToolStyleChange::redactionLabelText(const QString& text) {
  return ToolStyleChange(Kind::redactionLabelText, Value(std::in_place_type<QString>, text));
}

ToolStyleChange ToolStyleChange::redactionCustomColor(std::optional<Ink> color) {
  return ToolStyleChange(Kind::redactionCustomColor,
                         Value(std::in_place_type<std::optional<Ink>>, color));
}

ToolStyleChange ToolStyleChange::redactionTextSize(double size) {
  return ToolStyleChange(Kind::redactionTextSize, Value(std::in_place_type<double>, size));
}

ToolStyleChange ToolStyleChange::highlightColor(const Ink& color) {
  return ToolStyleChange(Kind::highlightColor, Value(std::in_place_type<Ink>, color));
}

ToolStyleChange ToolStyleChange::highlightIntensity(double intensity) {
  return ToolStyleChange(Kind::highlightIntensity, Value(std::in_place_type<double>, intensity));
}

ToolStyleChange ToolStyleChange::highlightStyle(HighlightStyle style) {
  return ToolStyleChange(Kind::highlightStyle, Value(std::in_place_type<HighlightStyle>, style));
}

ToolStyleChange ToolStyleChange::highlightSnap(bool snaps) {
  return ToolStyleChange(Kind::highlightSnap, Value(std::in_place_type<bool>, snaps));
}

ToolStyleChange ToolStyleChange::bannerColors(std::optional<Ink> text,
                                              std::optional<Ink> background) {
  return ToolStyleChange(Kind::bannerColors, BannerColors{text, background});
}

ToolStyleChange ToolStyleChange::bannerTitleColor(std::optional<Ink> color) {
  return ToolStyleChange(Kind::bannerTitleColor,
                         Value(std::in_place_type<std::optional<Ink>>, color));
}

ToolStyleChange ToolStyleChange::bannerIconColor(std::optional<Ink> color) {
  return ToolStyleChange(Kind::bannerIconColor,
                         Value(std::in_place_type<std::optional<Ink>>, color));
}

ToolStyleChange ToolStyleChange::bannerIcon(std::optional<BannerIcon> icon) {
  return ToolStyleChange(Kind::bannerIcon,
                         Value(std::in_place_type<std::optional<BannerIcon>>, icon));
}

ToolStyleChange ToolStyleChange::bannerIconVisible(bool visible) {
  return ToolStyleChange(Kind::bannerIconVisible, Value(std::in_place_type<bool>, visible));
}

ToolStyleChange ToolStyleChange::bannerBorderColor(std::optional<Ink> color) {
  return ToolStyleChange(Kind::bannerBorderColor,
                         Value(std::in_place_type<std::optional<Ink>>, color));
}

ToolStyleChange ToolStyleChange::textBackdrop(std::optional<Ink> color) {
  return ToolStyleChange(Kind::textBackdrop, Value(std::in_place_type<std::optional<Ink>>, color));
}

ToolStyleChange ToolStyleChange::textBackdropRounding(double rounding) {
  return ToolStyleChange(Kind::textBackdropRounding, Value(std::in_place_type<double>, rounding));
}

ToolStyleChange ToolStyleChange::handwritingWeight(std::optional<bool> bold) {
  return ToolStyleChange(Kind::handwritingWeight,
                         Value(std::in_place_type<std::optional<bool>>, bold));
}

ToolStyleChange ToolStyleChange::shapeBorderStyle(ShapeBorderStyle style) {
  return ToolStyleChange(Kind::shapeBorderStyle,
                         Value(std::in_place_type<ShapeBorderStyle>, style));
}

ToolStyleChange ToolStyleChange::shapeKind(Tool tool) {
  return ToolStyleChange(Kind::shapeKind, Value(std::in_place_type<Tool>, tool));
}

ToolStyleChange ToolStyleChange::shapeGlow(double glow) {
  return ToolStyleChange(Kind::shapeGlow, Value(std::in_place_type<double>, glow));
}

ToolStyleChange ToolStyleChange::shapeOpacity(double opacity) {
  return ToolStyleChange(Kind::shapeOpacity, Value(std::in_place_type<double>, opacity));
}

ToolStyleChange ToolStyleChange::shadow(const std::optional<AnnotationShadow>& shadow) {
  return ToolStyleChange(Kind::shadow,
                         Value(std::in_place_type<std::optional<AnnotationShadow>>, shadow));
}

ToolStyleChange ToolStyleChange::arrowGlowColor(std::optional<Ink> color) {
  return ToolStyleChange(Kind::arrowGlowColor,
                         Value(std::in_place_type<std::optional<Ink>>, color));
}

ToolStyleChange ToolStyleChange::arrowGlowAmount(double amount) {
  return ToolStyleChange(Kind::arrowGlowAmount, Value(std::in_place_type<double>, amount));
}

ToolStyleChange ToolStyleChange::arrowStroke(bool visible) {
  return ToolStyleChange(Kind::arrowStroke, Value(std::in_place_type<bool>, visible));
}

ToolStyleChange ToolStyleChange::arrowLength(double length) {
  return ToolStyleChange(Kind::arrowLength, Value(std::in_place_type<double>, length));
}

ToolStyleChange ToolStyleChange::arrowRotation(double degrees) {
  return ToolStyleChange(Kind::arrowRotation, Value(std::in_place_type<double>, degrees));
}

ToolStyleChange ToolStyleChange::arrowPreset(ArrowPreset preset) {
  return ToolStyleChange(Kind::arrowPreset, Value(std::in_place_type<ArrowPreset>, preset));
}

ToolStyleChange ToolStyleChange::arrowPath(ArrowPathStyle path) {
  return ToolStyleChange(Kind::arrowPath, Value(std::in_place_type<ArrowPathStyle>, path));
}

ToolStyleChange ToolStyleChange::arrowCurvature(double curvature) {
  return ToolStyleChange(Kind::arrowCurvature, Value(std::in_place_type<double>, curvature));
}

ToolStyleChange ToolStyleChange::arrowStraighten(double straighten) {
  return ToolStyleChange(Kind::arrowStraighten, Value(std::in_place_type<double>, straighten));
}

ToolStyleChange ToolStyleChange::arrowShadow(bool shadow) {
  return ToolStyleChange(Kind::arrowShadow, Value(std::in_place_type<bool>, shadow));
}

ToolStyleChange ToolStyleChange::arrowGlow(bool glow) {
  return ToolStyleChange(Kind::arrowGlow, Value(std::in_place_type<bool>, glow));
}

ToolStyleChange ToolStyleChange::color(const Ink& color) {
  return ToolStyleChange(Kind::color, Value(std::in_place_type<Ink>, color));
}

ToolStyleChange ToolStyleChange::font(const QString& name) {
  return ToolStyleChange(Kind::font, Value(std::in_place_type<QString>, name));
}

ToolStyleChange ToolStyleChange::size(double size) {
  return ToolStyleChange(Kind::size, Value(std::in_place_type<double>, size));
}

ToolStyleChange ToolStyleChange::textScale(double percent) {
  return ToolStyleChange(Kind::textScale, Value(std::in_place_type<double>, percent));
}

ToolStyleChange ToolStyleChange::counterScale(double percent) {
  return ToolStyleChange(Kind::counterScale, Value(std::in_place_type<double>, percent));
}

ToolStyleChange ToolStyleChange::width(double width) {
  return ToolStyleChange(Kind::width, Value(std::in_place_type<double>, width));
}

ToolStyleChange ToolStyleChange::head(ArrowHeadStyle head) {
  return ToolStyleChange(Kind::head, Value(std::in_place_type<ArrowHeadStyle>, head));
}

ToolStyleChange ToolStyleChange::flipCurve(bool flip) {
  return ToolStyleChange(Kind::flipCurve, Value(std::in_place_type<bool>, flip));
}

ToolStyleChange ToolStyleChange::fadeTail(bool fade) {
  return ToolStyleChange(Kind::fadeTail, Value(std::in_place_type<bool>, fade));
}

ToolStyleChange ToolStyleChange::filled(bool filled) {
  return ToolStyleChange(Kind::filled, Value(std::in_place_type<bool>, filled));
}

ToolStyleChange ToolStyleChange::foreground(const Ink& color) {
  return ToolStyleChange(Kind::foreground, Value(std::in_place_type<Ink>, color));
}

ToolStyleChange ToolStyleChange::counterBorder(const Ink& color) {
  return ToolStyleChange(Kind::counterBorder, Value(std::in_place_type<Ink>, color));
}

ToolStyleChange ToolStyleChange::counterBorderWidth(double width) {
  return ToolStyleChange(Kind::counterBorderWidth, Value(std::in_place_type<double>, width));
}

ToolStyleChange ToolStyleChange::counterTreatment(CounterTreatment treatment) {
  return ToolStyleChange(Kind::counterTreatment,
                         Value(std::in_place_type<CounterTreatment>, treatment));
}

ToolStyleChange ToolStyleChange::counterShadow(double amount) {
  return ToolStyleChange(Kind::counterShadow, Value(std::in_place_type<double>, amount));
}

ToolStyleChange ToolStyleChange::counterRotation(double degrees) {
  return ToolStyleChange(Kind::counterRotation, Value(std::in_place_type<double>, degrees));
}

ToolStyleChange ToolStyleChange::shapeFillColor(const Ink& color) {
  return ToolStyleChange(Kind::shapeFillColor, Value(std::in_place_type<Ink>, color));
}

ToolStyleChange ToolStyleChange::shapeSize(double size) {
  return ToolStyleChange(Kind::shapeSize, Value(std::in_place_type<double>, size));
}

ToolStyleChange ToolStyleChange::rectangleRounding(double rounding) {
  return ToolStyleChange(Kind::rectangleRounding, Value(std::in_place_type<double>, rounding));
}

ToolStyleChange ToolStyleChange::shapeShadow(double amount) {
  return ToolStyleChange(Kind::shapeShadow, Value(std::in_place_type<double>, amount));
}

ToolStyleChange ToolStyleChange::bold(bool bold) {
  return ToolStyleChange(Kind::bold, Value(std::in_place_type<bool>, bold));
}

ToolStyleChange ToolStyleChange::italic(bool italic) {
  return ToolStyleChange(Kind::italic, Value(std::in_place_type<bool>, italic));
}

ToolStyleChange ToolStyleChange::underline(bool underline) {
  return ToolStyleChange(Kind::underline, Value(std::in_place_type<bool>, underline));
}

ToolStyleChange ToolStyleChange::banner(TextBannerStyle style) {
  return ToolStyleChange(Kind::banner, Value(std::in_place_type<TextBannerStyle>, style));
}

ToolStyleChange ToolStyleChange::textAlignment(TextAlignment alignment) {
  return ToolStyleChange(Kind::textAlignment, Value(std::in_place_type<TextAlignment>, alignment));
}

ToolStyleChange ToolStyleChange::bannerGradient(TextBannerGradient gradient) {
  return ToolStyleChange(Kind::bannerGradient,
                         Value(std::in_place_type<TextBannerGradient>, gradient));
}

ToolStyleChange ToolStyleChange::redactionTreatment(RedactionTreatment treatment) {
  return ToolStyleChange(Kind::redactionTreatment,
                         Value(std::in_place_type<RedactionTreatment>, treatment));
}

ToolStyleChange ToolStyleChange::redactionColor(RedactionColor color) {
  return ToolStyleChange(Kind::redactionColor, Value(std::in_place_type<RedactionColor>, color));
}

ToolStyleChange ToolStyleChange::redactionPadding(double padding) {
  return ToolStyleChange(Kind::redactionPadding, Value(std::in_place_type<double>, padding));
}

ToolStyleChange ToolStyleChange::spotlightIntensity(double intensity) {
  return ToolStyleChange(Kind::spotlightIntensity, Value(std::in_place_type<double>, intensity));
}

ToolStyleChange ToolStyleChange::spotlightFillIntensity(double intensity) {
  return ToolStyleChange(Kind::spotlightFillIntensity,
                         Value(std::in_place_type<double>, intensity));
}

ToolStyleChange ToolStyleChange::spotlightGlowIntensity(double intensity) {
  return ToolStyleChange(Kind::spotlightGlowIntensity,
                         Value(std::in_place_type<double>, intensity));
}

ToolStyleChange ToolStyleChange::spotlightZoom(double zoom) {
  return ToolStyleChange(Kind::spotlightZoom, Value(std::in_place_type<double>, zoom));
}

ToolStyleChange ToolStyleChange::textRotation(double degrees) {
  return ToolStyleChange(Kind::textRotation, Value(std::in_place_type<double>, degrees));
}

ToolStyleChange ToolStyleChange::arrowBorder(const Ink& color) {
  return ToolStyleChange(Kind::arrowBorder, Value(std::in_place_type<Ink>, color));
}

ToolStyleChange ToolStyleChange::arrowBorderWidth(double width) {
  return ToolStyleChange(Kind::arrowBorderWidth, Value(std::in_place_type<double>, width));
}

ToolStyleChange ToolStyleChange::currentValue(const Annotation& a) const {
  const Tool tool = a.tool;
  switch (m_kind) {
    case Kind::freehandStyle:
      return freehandStyle(a.resolvedFreehandStyle());
    case Kind::freehandMode:
      return freehandMode(a.resolvedFreehandMode());
    case Kind::freehandOpacity:
      return freehandOpacity(a.resolvedFreehandOpacity());
    case Kind::freehandSmoothing:
      return freehandSmoothing(a.resolvedFreehandSmoothing());
    case Kind::freehandGlowColor:
      return freehandGlowColor(a.freehandGlowColor);
    case Kind::freehandInnerColor:
      return freehandInnerColor(a.freehandInnerColor);
    case Kind::redactionPatternSize:
      return redactionPatternSize(a.resolvedRedactionPatternSize());
    case Kind::redactionShowsLabel:
      return redactionShowsLabel(a.resolvedRedactionShowsLabel());
    case Kind::redactionLabelText:
      return redactionLabelText(a.redactionLabelText.value_or(QStringLiteral("Redacted")));
    case Kind::redactionCustomColor:
      return redactionCustomColor(a.redactionCustomColor);
    case Kind::redactionTextSize:
      return redactionTextSize(a.resolvedRedactionTextSize());
    case Kind::highlightColor:
      return highlightColor(a.resolvedHighlightColor());
    case Kind::highlightIntensity:
      return highlightIntensity(a.resolvedHighlightIntensity());
    case Kind::highlightStyle:
      return highlightStyle(a.resolvedHighlightStyle());
    case Kind::highlightSnap:
      return highlightSnap(a.resolvedHighlightSnap());
    case Kind::bannerColors:
      return bannerColors(a.bannerTextColor, a.bannerBackgroundColor);
    case Kind::bannerTitleColor:
      return bannerTitleColor(a.bannerTitleColor);
    case Kind::bannerIconColor:
      return bannerIconColor(a.bannerIconColor);
    case Kind::bannerIcon:
      return bannerIcon(a.bannerIcon);
    case Kind::bannerIconVisible:
      return bannerIconVisible(a.bannerIconVisible.value_or(true));
    case Kind::bannerBorderColor:
      return bannerBorderColor(a.bannerBorderColor);
    case Kind::textBackdrop:
      return textBackdrop(a.textBackdrop);
    case Kind::textBackdropRounding:
      return textBackdropRounding(a.resolvedTextBackdropRounding());
    case Kind::handwritingWeight:
      return handwritingWeight(a.handwritingBold);
    case Kind::shapeBorderStyle:
      return shapeBorderStyle(a.resolvedShapeBorderStyle());
    case Kind::shapeKind:
      return shapeKind(tool);
    case Kind::shapeGlow:
      return shapeGlow(a.resolvedShapeGlow());
    case Kind::shapeOpacity:
      return shapeOpacity(a.resolvedShapeOpacity());
    case Kind::shadow:
      return shadow(a.shadow);
    case Kind::arrowGlowColor:
      return arrowGlowColor(a.arrowGlowColor);
    case Kind::arrowGlowAmount:
      return arrowGlowAmount(a.resolvedArrowGlowAmount());
    case Kind::arrowStroke:
      return arrowStroke(a.resolvedArrowStrokeVisible());
    case Kind::arrowLength:
      return arrowLength(a.length());
    case Kind::arrowRotation:
      return arrowRotation(a.resolvedArrowRotation());
    case Kind::arrowPreset:
      return arrowPreset(a.arrowPreset);
    case Kind::arrowPath:
      return arrowPath(a.arrowPathStyle);
    case Kind::arrowCurvature:
      return arrowCurvature(a.resolvedArrowCurvature());
    case Kind::arrowStraighten:
      return arrowStraighten(a.resolvedArrowStraighten());
    case Kind::arrowShadow:
      return arrowShadow(a.arrowShadow);
    case Kind::arrowGlow:
      return arrowGlow(a.arrowGlow);
    case Kind::color:
      switch (tool) {
        case Tool::arrow:
        case Tool::text:
        case Tool::freehand:
          return color(a.color);
        case Tool::rectangle:
        case Tool::circle:
        case Tool::spotlight:
        case Tool::redact:
          return color(a.shapeColor);
        case Tool::counter:
          return color(a.counterBackground);
        case Tool::highlight:
          return color(a.resolvedHighlightColor());
      }
      return color(a.color);
    case Kind::font:
      return font(a.fontName);
    case Kind::size:
      return size(tool == Tool::counter ? a.counterSize : a.fontSize);
    case Kind::textScale:
      return textScale(a.textSizePercent.value_or(6));
    case Kind::counterScale:
      return counterScale(a.counterSizePercent.value_or(18));
    case Kind::width:
      return width(tool == Tool::arrow ? a.arrowWidth : a.shapeWidth);
    case Kind::head:
      return head(a.arrowHead);
    case Kind::flipCurve:
      return flipCurve(a.flipCurve);
    case Kind::fadeTail:
      return fadeTail(a.fadeTail);
    case Kind::filled:
      return filled(a.shapeFilled);
    case Kind::foreground:
      return foreground(a.counterForeground);
    case Kind::counterBorder:
      return counterBorder(a.counterBorder);
    case Kind::counterBorderWidth:
      return counterBorderWidth(a.counterBorderWidth);
    case Kind::counterTreatment:
      return counterTreatment(a.counterTreatment);
    case Kind::counterShadow:
      return counterShadow(a.resolvedCounterShadow());
    case Kind::counterRotation:
      return counterRotation(a.resolvedCounterRotation());
    case Kind::shapeFillColor:
      return shapeFillColor(a.resolvedShapeFillColor());
    case Kind::shapeSize:
      return shapeSize(a.currentShapeSize());
    case Kind::rectangleRounding:
      return rectangleRounding(a.resolvedRectangleRounding());
    case Kind::shapeShadow:
      return shapeShadow(a.resolvedShapeShadow());
    case Kind::bold:
      return bold(a.effectiveBold());
    case Kind::italic:
      return italic(a.effectiveItalic());
    case Kind::underline:
      return underline(a.underline);
    case Kind::banner:
      return banner(a.textBanner);
    case Kind::textAlignment:
      return textAlignment(a.textAlignment);
    case Kind::bannerGradient:
      return bannerGradient(a.bannerGradient);
    case Kind::redactionTreatment:
      return redactionTreatment(a.redactionTreatment);
    case Kind::redactionColor:
      return redactionColor(a.redactionColor);
    case Kind::redactionPadding:
      return redactionPadding(a.resolvedRedactionPadding());
    case Kind::spotlightIntensity:
      return spotlightIntensity(a.resolvedSpotlightIntensity());
    case Kind::spotlightFillIntensity:
      return spotlightFillIntensity(a.resolvedSpotlightFillIntensity());
    case Kind::spotlightGlowIntensity:
      return spotlightGlowIntensity(a.resolvedSpotlightGlowIntensity());
    case Kind::spotlightZoom:
      return spotlightZoom(a.resolvedSpotlightZoom());
    case Kind::textRotation:
      return textRotation(a.resolvedTextRotation());
    case Kind::arrowBorder:
      return arrowBorder(a.arrowBorder);
    case Kind::arrowBorderWidth:
      return arrowBorderWidth(ArrowStyle::clampedBorderWidth(a.arrowBorderWidth));
  }
  return *this;
}

bool carries(const Annotation& annotation, const ToolStyleChange& change) {
  return change.currentValue(annotation) == change;
}

bool carries(const Annotation& annotation, std::span<const ToolStyleChange> changes) {
  for (const ToolStyleChange& change : changes) {
    if (!carries(annotation, change)) return false;
  }
  return true;
}

}  // namespace quillmark
