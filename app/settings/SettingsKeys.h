#pragma once

// The settings store's keys with their read defaults and ranges, shared by the
// files that implement AppSettings. Key names are part of the stored format:
// changing one loses the users' values.

#include "app/model/Enumeration.h"
#include "platform/defaults/UserDefaults.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace quillmark {

// A number key read with AppSettings::readDouble: the default and the closed
// range the read value is clamped to.
struct NumberKey {
  std::string_view name;
  double fallback;
  double minimum;
  double maximum;
};

namespace SettingsKeys {

// Application.
inline constexpr std::string_view appearance = "appearance";
inline constexpr std::string_view initialAppearanceSeeded = "initialAppearanceSeeded";
inline constexpr std::string_view setupWizardCompleted = "setupWizardCompleted";
inline constexpr std::string_view copyClosesEditor = "copyClosesEditor";
inline constexpr std::string_view annotationSnapping = "annotationSnapping";
inline constexpr std::string_view areaShortcut = "areaShortcut";
inline constexpr std::string_view fullShortcut = "fullShortcut";

// Composition.
inline constexpr std::string_view background = "background";
inline constexpr std::string_view padding = "padding";
inline constexpr std::string_view watermark = "watermark";
inline constexpr NumberKey cornerRadius{"cornerRadius", 60, 0, 200};
inline constexpr NumberKey innerCornerRadius{"innerCornerRadius", 60, 0, 200};
inline constexpr std::string_view shadowLighting = "shadowLighting";
inline constexpr NumberKey floatingShadow{"floatingShadow", 36, 0, 200};
inline constexpr std::string_view spotlightDimBackground = "spotlightDimBackground";
inline constexpr NumberKey watermarkIntensity{"watermarkIntensity", 0.65, 0, 1};
inline constexpr std::string_view watermarkStyle = "watermarkStyle";
inline constexpr std::string_view imageBorderEnabled = "imageBorderEnabled";
inline constexpr std::string_view imageBorderStyle = "imageBorderStyle";
inline constexpr NumberKey imageBorderWidth{"imageBorderWidth", 10, 0, 72};
inline constexpr std::string_view widescreen = "widescreen";
inline constexpr std::string_view widescreenLevel = "widescreenLevel";
inline constexpr std::string_view widescreenAlignment = "widescreenAlignment";
inline constexpr std::string_view presentationMode = "presentationMode";

// Text and banner.
inline constexpr std::string_view fontName = "fontName";
inline constexpr std::string_view fontSize = "fontSize";
// How a new annotation reads fontSize; the property reads it unclamped.
inline constexpr NumberKey annotationFontSize{"fontSize", 16, 10, 360};
inline constexpr NumberKey textSizePercent{"textSizePercent", 6, 3, 24};
inline constexpr std::string_view textBold = "textBold";
inline constexpr std::string_view textItalic = "textItalic";
inline constexpr std::string_view textUnderline = "textUnderline";
inline constexpr std::string_view textAlignment = "textAlignment";
inline constexpr std::string_view textRotation = "textRotation";
inline constexpr std::string_view textBanner = "textBanner";
inline constexpr std::string_view lastTextBanner = "lastTextBanner";
inline constexpr std::string_view recentTextBanners = "recentTextBanners";
inline constexpr std::string_view handwritingBold = "handwritingBold";
inline constexpr std::string_view textBackdrop = "textBackdrop";
inline constexpr std::string_view textBackdropRounding = "textBackdropRounding";
inline constexpr std::string_view bannerBorderColor = "bannerBorderColor";
inline constexpr std::string_view bannerTitleColor = "bannerTitleColor";
inline constexpr std::string_view bannerTextColor = "bannerTextColor";
inline constexpr std::string_view bannerBackgroundColor = "bannerBackgroundColor";
inline constexpr std::string_view bannerIconColor = "bannerIconColor";
inline constexpr std::string_view bannerIcon = "bannerIcon";
inline constexpr std::string_view bannerIconVisible = "bannerIconVisible";
inline constexpr std::string_view bannerGradient = "bannerGradient";
inline constexpr std::string_view textColor = "textColor";
inline constexpr std::string_view inkR = "inkR";
inline constexpr std::string_view inkG = "inkG";
inline constexpr std::string_view inkB = "inkB";

// Arrow.
inline constexpr std::string_view arrowColor = "arrowColor";
inline constexpr std::string_view arrowPreset = "arrowPreset";
inline constexpr std::string_view arrowPathStyle = "arrowPathStyle";
inline constexpr NumberKey arrowCurvature{"arrowCurvature", 0.22, 0, 0.6};
inline constexpr NumberKey arrowStraighten{"arrowStraighten", 0, 0, 1};
inline constexpr std::string_view arrowShadow = "arrowShadow";
inline constexpr std::string_view arrowGlow = "arrowGlow";
inline constexpr NumberKey arrowGlowAmount{"arrowGlowAmount", 1, 0, 1};
inline constexpr std::string_view arrowGlowColor = "arrowGlowColor";
inline constexpr std::string_view arrowStrokeVisible = "arrowStrokeVisible";
inline constexpr NumberKey arrowWidth{"arrowWidth", 30, 3, 72};
inline constexpr std::string_view arrowFlipCurve = "arrowFlipCurve";
inline constexpr std::string_view arrowFadeTail = "arrowFadeTail";
inline constexpr std::string_view arrowBorder = "arrowBorder";
inline constexpr NumberKey arrowBorderWidth{"arrowBorderWidth", 12, 0, 48};
inline constexpr std::string_view arrowHead = "arrowHead";

// Shapes; the per-shape keys may carry the "rectangle." or "circle." prefix.
inline constexpr std::string_view separateShapeStyles = "separateShapeStyles";
inline constexpr std::string_view shapeKind = "shapeKind";
inline constexpr std::string_view shapeColor = "shapeColor";
inline constexpr std::string_view shapeFillColor = "shapeFillColor";
inline constexpr std::string_view shapeFilled = "shapeFilled";
inline constexpr NumberKey shapeWidth{"shapeWidth", 24, 1, 96};
inline constexpr NumberKey shapeSize{"shapeSize", 60, 16, 10000};
inline constexpr std::string_view shapeBorderStyle = "shapeBorderStyle";
inline constexpr NumberKey shapeShadow{"shapeShadow", 0, 0, 1};
inline constexpr NumberKey shapeGlow{"shapeGlow", 0, 0, 1};
inline constexpr NumberKey shapeOpacity{"shapeOpacity", 1, 0, 1};
inline constexpr NumberKey rectangleRounding{"rectangleRounding", 0.2, 0, 1};

// Spotlight.
inline constexpr std::string_view spotlightColor = "spotlightColor";
inline constexpr std::string_view spotlightFillColor = "spotlightFillColor";
inline constexpr NumberKey spotlightSize{"spotlightSize", 320, 16, 10000};
inline constexpr NumberKey spotlightWidth{"spotlightWidth", 2, 1, 24};
inline constexpr NumberKey spotlightIntensity{"spotlightIntensity", 0.7, 0.15, 1};
inline constexpr NumberKey spotlightFillIntensity{"spotlightFillIntensity", 0.5, 0, 1};
inline constexpr NumberKey spotlightGlowIntensity{"spotlightGlowIntensity", 0.5, 0, 1};
inline constexpr NumberKey spotlightZoom{"spotlightZoom", 1, 1, 3};
inline constexpr std::string_view spotlightFilled = "spotlightFilled";

// Counter.
inline constexpr std::string_view counterBackground = "counterBackground";
inline constexpr std::string_view counterForeground = "counterForeground";
inline constexpr std::string_view counterBorder = "counterBorder";
inline constexpr NumberKey counterBorderWidth{"counterBorderWidth", 18, 0, 24};
inline constexpr std::string_view counterTreatment = "counterTreatment";
inline constexpr std::string_view counterRotation = "counterRotation";
inline constexpr NumberKey counterShadow{"counterShadow", 0, 0, 2};
inline constexpr NumberKey counterSize{"counterSize", 30, 16, 432};
inline constexpr std::string_view counterSizePercent = "counterSizePercent";

// Highlight.
inline constexpr std::string_view highlightColor = "highlight.color";
inline constexpr NumberKey highlightIntensity{"highlight.intensity", 0.35, 0.05, 1};
inline constexpr std::string_view highlightStyle = "highlight.style";
inline constexpr std::string_view highlightSnap = "highlight.snap";
inline constexpr NumberKey highlightRounding{"highlight.rounding", 0.15, 0, 1};

// Redaction.
inline constexpr std::string_view redactTreatment = "redact.treatment";
inline constexpr std::string_view redactColor = "redact.color";
inline constexpr NumberKey redactPadding{"redact.padding", 0, 0, 32};
inline constexpr NumberKey redactPatternSize{"redact.patternSize", 0.5, 0, 1};
inline constexpr std::string_view redactShowsLabel = "redact.showsLabel";
inline constexpr std::string_view redactLabelText = "redact.labelText";
inline constexpr std::string_view redactCustomColor = "redact.customColor";
inline constexpr NumberKey redactTextSize{"redact.textSize", 1, 0.15, 1.5};
inline constexpr NumberKey redactShapeSize{"redact.shapeSize", 60, 16, 10000};
inline constexpr NumberKey redactRectangleRounding{"redact.rectangleRounding", 0, 0, 1};

// Freehand.
inline constexpr std::string_view freehandStyle = "freehand.style";
inline constexpr std::string_view freehandMode = "freehand.mode";
inline constexpr std::string_view freehandColor = "freehand.color";
inline constexpr NumberKey freehandOpacity{"freehand.opacity", 1, 0, 1};
inline constexpr NumberKey freehandSmoothing{"freehand.smoothing", 0.75, 0, 1};
inline constexpr std::string_view freehandGlowColor = "freehand.glowColor";
inline constexpr std::string_view freehandInnerColor = "freehand.innerColor";
inline constexpr NumberKey freehandWidth{"freehand.width", 8, 1, 64};
inline constexpr NumberKey freehandGlow{"freehand.glow", 0, 0, 1};

// Legacy keys that only the launch migration reads or removes.
inline constexpr std::string_view curved = "curved";
inline constexpr std::string_view arrowSoftEdges = "arrowSoftEdges";

// "shadow." followed by the tool's raw value.
std::string shadowKey(int toolRawValue);

}  // namespace SettingsKeys

// The raw-value encoding: the integer reader (absent reads 0), then the case;
// an integer without a case gives the fallback.
template <typename E>
E readEnumeration(const UserDefaults& defaults, std::string_view key, E fallback) {
  const std::optional<E> value = fromRawValue<E>(defaults.integerForKey(key));
  return value ? *value : fallback;
}

// As readEnumeration, but an absent key gives the fallback as well.
template <typename E>
E readPresentEnumeration(const UserDefaults& defaults, std::string_view key, E fallback) {
  if (!defaults.hasValue(key)) return fallback;
  return readEnumeration(defaults, key, fallback);
}

}  // namespace quillmark
