#include "app/model/PresetChangeLists.h"

#include "app/model/Annotation.h"
#include "app/model/ArrowAppearance.h"
#include "app/model/ArrowStyle.h"
#include "app/model/ToolStyleChange.h"

namespace quillmark {

namespace {

using Change = ToolStyleChange;

}  // namespace

std::vector<ToolStyleChange> styleChanges(const ArrowAppearance& appearance) {
  return {
      Change::arrowPreset(appearance.preset),
      Change::arrowPath(appearance.path),
      Change::arrowCurvature(appearance.curvature),
      Change::arrowStraighten(appearance.straighten),
      Change::arrowShadow(appearance.shadow),
      Change::arrowGlow(appearance.glow),
      Change::arrowGlowColor(appearance.glowColor),
      Change::arrowGlowAmount(appearance.glowAmount),
      Change::arrowStroke(appearance.strokeVisible),
      Change::width(appearance.width),
      Change::arrowBorder(appearance.border),
      Change::arrowBorderWidth(appearance.borderWidth),
      Change::flipCurve(appearance.reverseCurve),
      Change::fadeTail(appearance.fadeTail),
      Change::head(appearance.head),
  };
}

std::vector<ToolStyleChange> styleChanges(ArrowPreset preset) {
  std::vector<ToolStyleChange> changes = styleChanges(appearance(preset));
  changes.push_back(Change::shadow(AnnotationShadow::defaultShadow));
  return changes;
}

std::vector<ToolStyleChange> styleChanges(TextBannerStyle style) {
  const std::optional<AnnotationShadow> shadow = AnnotationShadow::defaultShadow;
  const QString font = fontName(style);

  switch (style) {
    case TextBannerStyle::handwritten:
      return {Change::font(font), Change::bold(false), Change::italic(false),
              Change::handwritingWeight(false), Change::shadow(shadow)};
    case TextBannerStyle::markerNote:
      return {Change::font(font), Change::bold(true), Change::italic(false),
              Change::underline(false), Change::shadow(shadow)};
    case TextBannerStyle::lockCard:
      return {Change::font(font),
              Change::bold(false),
              Change::italic(false),
              Change::underline(false),
              Change::textAlignment(TextAlignment::left),
              Change::shadow(shadow)};
    case TextBannerStyle::comicBurst:
      return {Change::font(font),       Change::bold(true),       Change::italic(true),
              Change::underline(false), Change::textRotation(-7), Change::shadow(shadow)};
    case TextBannerStyle::retroLetterpress:
      return {Change::font(font),       Change::bold(true),      Change::italic(true),
              Change::underline(false), Change::textRotation(0), Change::shadow(shadow)};
    case TextBannerStyle::gradientText:
      return {Change::font(font),
              Change::bold(true),
              Change::italic(false),
              Change::underline(false),
              Change::bannerGradient(TextBannerGradient::blueViolet),
              Change::shadow(shadow)};
    case TextBannerStyle::gradientBorder:
    case TextBannerStyle::gradientFill:
      return {Change::font(font), Change::bold(false), Change::italic(false),
              Change::bannerGradient(TextBannerGradient::spectrum)};
    default:
      break;
  }
  // The five title styles; the lock card, also titled, is handled above.
  if (hasTitle(style)) {
    return {Change::font(font),
            Change::bold(false),
            Change::italic(false),
            Change::underline(false),
            Change::textAlignment(TextAlignment::left),
            Change::textRotation(0),
            Change::shadow(shadow)};
  }
  return {Change::font(font), Change::bold(false), Change::italic(false)};
}

bool matches(ArrowPreset preset, const Annotation& annotation) {
  return annotation.arrowAppearance() == appearance(preset);
}

ArrowAppearance Annotation::arrowAppearance() const {
  ArrowAppearance look;
  look.preset = arrowPreset;
  look.path = arrowPathStyle;
  look.curvature = resolvedArrowCurvature();
  look.straighten = resolvedArrowStraighten();
  look.shadow = arrowShadow;
  look.glow = arrowGlow;
  look.glowColor = arrowGlowColor;
  look.width = ArrowStyle::clampedWidth(arrowWidth);
  look.strokeVisible = resolvedArrowStrokeVisible();
  look.glowAmount = resolvedArrowGlowAmount();
  look.border = arrowBorder;
  look.borderWidth = ArrowStyle::clampedBorderWidth(arrowBorderWidth);
  look.reverseCurve = flipCurve;
  look.fadeTail = fadeTail;
  look.head = arrowHead;
  return look;
}

}  // namespace quillmark
