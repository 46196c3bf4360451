// A new annotation assembled from the stored defaults of its tool.

#include "app/settings/AppSettings.h"

#include "app/model/Annotation.h"
#include "app/model/ArrowStyle.h"
#include "app/model/CounterStyle.h"
#include "app/model/HighlightStyleDefaults.h"
#include "app/model/RedactStyle.h"
#include "app/model/ShapeStyle.h"
#include "app/model/SpotlightStyle.h"
#include "app/model/TextRotation.h"
#include "app/settings/SettingsKeys.h"
#include "platform/coding/KeyedReader.h"
#include "platform/defaults/UserDefaults.h"

#include <QString>

#include <string>

namespace quillmark {

namespace Keys = SettingsKeys;

namespace {

double readNumber(const AppSettings& settings, const NumberKey& key) {
  return settings.readDouble(key.name, key.fallback, key.minimum, key.maximum);
}

double readNumber(const AppSettings& settings, std::string_view prefix, const NumberKey& key) {
  const std::string name = std::string(prefix) + std::string(key.name);
  return settings.readDouble(name, key.fallback, key.minimum, key.maximum);
}

std::string prefixed(std::string_view prefix, std::string_view key) {
  return std::string(prefix) + std::string(key);
}

// The freehand stroke's own soft shadow, used while none is stored.
constexpr AnnotationShadow freehandDefaultShadow{
    ShadowElevation::custom, 0.0, std::nullopt, 12, 4, 0.14, AnnotationShadow::defaultTint};

constexpr AnnotationShadow counterDefaultShadow{ShadowElevation::floating,    4.5, 2.0, 12, 4, 0.14,
                                                AnnotationShadow::defaultTint};

}  // namespace

std::string_view AppSettings::shapeKeyPrefix(Tool tool) const {
  if (!isSeparatingShapes()) return {};
  switch (tool) {
    case Tool::rectangle:
      return "rectangle.";
    case Tool::circle:
      return "circle.";
    default:
      return {};
  }
}

bool AppSettings::isSeparatingShapes() const {
  return m_defaults.boolForKey(Keys::separateShapeStyles);
}

Annotation AppSettings::defaultAnnotation(Tool tool, double x, double y) const {
  Annotation annotation(tool, Point{x, y}, Point{x, y});
  const UserDefaults& defaults = m_defaults;

  // A stored record decodes, else the annotation has none; absent leaves the
  // decision to the caller.
  const auto storedShadow = [&]() -> std::optional<std::optional<AnnotationShadow>> {
    const std::string key = Keys::shadowKey(rawValue(tool));
    if (!defaults.hasValue(key)) return std::nullopt;
    const std::optional<KeyedValue> record = readJsonRecord(key);
    if (!record) return std::optional<AnnotationShadow>();
    try {
      return std::optional<AnnotationShadow>(AnnotationShadow::decode(ValueReader(*record)));
    } catch (const DecodingError&) {
      return std::optional<AnnotationShadow>();
    }
  };

  if (tool == Tool::freehand) {
    annotation.freehandStyle =
        readEnumeration(defaults, Keys::freehandStyle, FreehandInkStyle::pen);
    annotation.freehandMode = readEnumeration(defaults, Keys::freehandMode, FreehandMode::freehand);
    annotation.color = readColor(Keys::freehandColor, Ink::defaultFreehand);
    annotation.freehandOpacity = readNumber(*this, Keys::freehandOpacity);
    annotation.freehandSmoothing = readNumber(*this, Keys::freehandSmoothing);
    annotation.freehandGlowColor = readOptionalColor(Keys::freehandGlowColor, annotation.color);
    annotation.freehandInnerColor = readOptionalColor(Keys::freehandInnerColor, Ink::white);
    annotation.shapeWidth = readNumber(*this, Keys::freehandWidth);
    annotation.shapeGlow = readNumber(*this, Keys::freehandGlow);
    const auto shadow = storedShadow();
    annotation.shadow = shadow && *shadow ? **shadow : freehandDefaultShadow;
    return annotation;
  }

  if (tool == Tool::highlight) {
    annotation.highlightColor = readColor(Keys::highlightColor, HighlightStyleDefaults::color);
    annotation.highlightIntensity = readNumber(*this, Keys::highlightIntensity);
    annotation.highlightStyle =
        readEnumeration(defaults, Keys::highlightStyle, HighlightStyle::clean);
    annotation.highlightSnap = readPresentBool(Keys::highlightSnap, true);
    annotation.rectangleRounding = readNumber(*this, Keys::highlightRounding);
    return annotation;
  }

  if (tool == Tool::redact) {
    annotation.shapeSize = readNumber(*this, Keys::redactShapeSize);
    annotation.rectangleRounding = readNumber(*this, Keys::redactRectangleRounding);
    annotation.redactionTreatment =
        readEnumeration(defaults, Keys::redactTreatment, RedactionTreatment::solid);
    annotation.redactionColor = readEnumeration(defaults, Keys::redactColor, RedactionColor::black);
    annotation.redactionPadding = readNumber(*this, Keys::redactPadding);
    annotation.redactionPatternSize = readNumber(*this, Keys::redactPatternSize);
    if (defaults.hasValue(Keys::redactShowsLabel)) {
      annotation.redactionShowsLabel = defaults.boolForKey(Keys::redactShowsLabel);
    }
    if (const std::optional<std::string> label = defaults.stringForKey(Keys::redactLabelText)) {
      annotation.redactionLabelText =
          RedactStyle::sanitizedLabelText(QString::fromStdString(*label));
    }
    if (const std::optional<KeyedValue> record = readJsonRecord(Keys::redactCustomColor)) {
      try {
        const Ink color = Ink::decode(ValueReader(*record));
        annotation.redactionCustomColor = Ink::opaque(color.r, color.g, color.b);
      } catch (const DecodingError&) {
      }
    }
    annotation.redactionTextSize = readNumber(*this, Keys::redactTextSize);
    return annotation.withResolvedRedactionColor();
  }

  // Arrow, text, rectangle, counter, circle and spotlight.
  const bool spotlight = tool == Tool::spotlight;
  annotation.fontName = fontName();
  annotation.fontSize = readNumber(*this, Keys::annotationFontSize);
  annotation.color = tool == Tool::arrow ? arrowColor() : textColor();
  annotation.arrowWidth = readNumber(*this, Keys::arrowWidth);
  annotation.arrowPathStyle =
      readEnumeration(defaults, Keys::arrowPathStyle, ArrowStyle::defaultPathStyle);
  annotation.arrowHead = arrowHead();
  annotation.arrowPreset = arrowPreset();
  annotation.arrowCurvature = readNumber(*this, Keys::arrowCurvature);
  annotation.arrowStraighten = readNumber(*this, Keys::arrowStraighten);
  annotation.arrowShadow = arrowShadow();
  annotation.arrowGlow = arrowGlow();
  annotation.arrowGlowColor = arrowGlowColor();
  annotation.arrowGlowAmount = readNumber(*this, Keys::arrowGlowAmount);
  if (!arrowStrokeVisible()) annotation.arrowStrokeVisible = false;
  annotation.arrowBorder = arrowBorder();
  annotation.arrowBorderWidth = readNumber(*this, Keys::arrowBorderWidth);
  annotation.shapeColor = spotlight ? spotlightColor() : shapeColor();
  annotation.shapeWidth = readNumber(*this, spotlight ? Keys::spotlightWidth : Keys::shapeWidth);
  annotation.shapeFilled = spotlight ? spotlightFilled() : shapeFilled();
  annotation.shapeFillColor = spotlight ? spotlightFillColor() : shapeFillColor();
  annotation.shapeSize = readNumber(*this, spotlight ? Keys::spotlightSize : Keys::shapeSize);
  annotation.counterBackground = counterBackground();
  annotation.counterForeground = counterForeground();
  annotation.counterSize = readNumber(*this, Keys::counterSize);
  annotation.counterSizePercent = counterSizePercent();
  annotation.counterBorder = counterBorder();
  annotation.counterBorderWidth = readNumber(*this, Keys::counterBorderWidth);
  annotation.counterTreatment = counterTreatment();
  annotation.counterShadow = readNumber(*this, Keys::counterShadow);
  annotation.bold = textBold();
  annotation.italic = textItalic();
  annotation.underline = textUnderline();
  annotation.textSizePercent = readNumber(*this, Keys::textSizePercent);
  annotation.textBanner = textBanner();
  annotation.textAlignment = textAlignment();
  annotation.bannerGradient = bannerGradient();
  annotation.spotlightIntensity = readNumber(*this, Keys::spotlightIntensity);

  if (tool == Tool::rectangle || tool == Tool::circle) {
    const std::string_view prefix = shapeKeyPrefix(tool);
    annotation.shapeColor = readColor(prefixed(prefix, Keys::shapeColor), ShapeStyle::defaultColor);
    annotation.shapeFillColor =
        readColor(prefixed(prefix, Keys::shapeFillColor), ShapeStyle::defaultFillColor);
    annotation.shapeFilled = defaults.boolForKey(prefixed(prefix, Keys::shapeFilled));
    annotation.shapeWidth = readNumber(*this, prefix, Keys::shapeWidth);
    annotation.shapeSize = readNumber(*this, prefix, Keys::shapeSize);
    const ShapeBorderStyle border = readEnumeration(
        defaults, prefixed(prefix, Keys::shapeBorderStyle), ShapeBorderStyle::solid);
    if (border != ShapeBorderStyle::solid) annotation.shapeBorderStyle = border;
    annotation.shapeShadow = readNumber(*this, prefix, Keys::shapeShadow);
    annotation.shapeGlow = readNumber(*this, prefix, Keys::shapeGlow);
    annotation.shapeOpacity = readNumber(*this, prefix, Keys::shapeOpacity);
  }

  annotation.rectangleRounding =
      tool == Tool::rectangle ? readNumber(*this, Keys::rectangleRounding) : 0;
  annotation.flipCurve = tool == Tool::arrow && arrowFlipCurve();
  annotation.fadeTail = tool == Tool::arrow && arrowFadeTail();

  if (tool == Tool::text) {
    annotation.textRotation = textRotation();
    annotation.handwritingBold = handwritingBold();
    annotation.textBackdrop = textBackdrop();
    annotation.textBackdropRounding = textBackdropRounding();
    annotation.bannerIconVisible = bannerIconVisible();
    annotation.bannerTitleColor = bannerTitleColor();
    annotation.bannerIconColor = bannerIconColor();
    annotation.bannerIcon = bannerIcon();
    annotation.bannerBorderColor = bannerBorderColor();
    annotation.bannerTextColor = bannerTextColor();
    annotation.bannerBackgroundColor = bannerBackgroundColor();
  } else {
    annotation.textRotation = 0;
  }

  annotation.counterRotation = tool == Tool::counter ? counterRotation() : 0;

  if (spotlight) {
    annotation.spotlightFillIntensity = readNumber(*this, Keys::spotlightFillIntensity);
    annotation.spotlightGlowIntensity = readNumber(*this, Keys::spotlightGlowIntensity);
    annotation.spotlightZoom = readNumber(*this, Keys::spotlightZoom);
  } else {
    // A new annotation carries both intensities; only the spotlight keeps them.
    annotation.spotlightFillIntensity.reset();
    annotation.spotlightGlowIntensity.reset();
    annotation.spotlightZoom = 1;
  }

  if (const auto shadow = storedShadow()) {
    annotation.shadow = *shadow;
  } else {
    std::string_view legacyFlag = Keys::shapeShadow.name;
    if (tool == Tool::arrow) legacyFlag = Keys::arrowShadow;
    if (tool == Tool::counter) legacyFlag = Keys::counterShadow.name;
    if (tool == Tool::text) legacyFlag = Keys::textBanner;
    if (defaults.hasValue(legacyFlag) || spotlight) {
      annotation.shadow.reset();
    } else if (tool == Tool::counter) {
      annotation.shadow = counterDefaultShadow;
    } else {
      annotation.shadow = AnnotationShadow::subtleDefault;
    }
  }
  return annotation;
}

}  // namespace quillmark
