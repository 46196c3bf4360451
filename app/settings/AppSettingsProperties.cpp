// The per-key properties of the text, banner, arrow, shape, spotlight and
// counter defaults.

#include "app/settings/AppSettings.h"

#include "app/model/Annotation.h"
#include "app/model/ArrowHeadStyle.h"
#include "app/model/ArrowPathStyle.h"
#include "app/model/ArrowPreset.h"
#include "app/model/ArrowStyle.h"
#include "app/model/BannerIcon.h"
#include "app/model/CounterStyle.h"
#include "app/model/CounterTreatment.h"
#include "app/model/RectangleStyle.h"
#include "app/model/ShapeStyle.h"
#include "app/model/SpotlightStyle.h"
#include "app/model/TextAlignment.h"
#include "app/model/TextBannerGradient.h"
#include "app/model/TextBannerStyle.h"
#include "app/model/TextRotation.h"
#include "app/settings/SettingsKeys.h"
#include "platform/defaults/UserDefaults.h"

#include <QString>

#include <algorithm>
#include <cmath>

namespace quillmark {

namespace Keys = SettingsKeys;

namespace {

// The pink of the banner's border and title while their stored colour is malformed.
constexpr Ink bannerAccentFallback = inkFromBytes(255, 20, 147);

double readNumber(const AppSettings& settings, const NumberKey& key) {
  return settings.readDouble(key.name, key.fallback, key.minimum, key.maximum);
}

// An absent rotation reads 0; a stored one is snapped like a written one.
double readRotation(const UserDefaults& defaults, std::string_view key) {
  if (!defaults.hasValue(key)) return 0;
  return TextRotation::snapped(defaults.doubleForKey(key));
}

}  // namespace

// --- Text and banner ---

QString AppSettings::fontName() const {
  const std::optional<std::string> name = m_defaults.stringForKey(Keys::fontName);
  return name ? QString::fromStdString(*name) : QStringLiteral("Impact");
}

void AppSettings::setFontName(const QString& name) {
  m_defaults.set(Keys::fontName, name.toStdString());
}

double AppSettings::fontSize() const {
  return m_defaults.hasValue(Keys::fontSize) ? m_defaults.doubleForKey(Keys::fontSize) : 16;
}

void AppSettings::setFontSize(double size) {
  writeDouble(size, Keys::fontSize);
}

double AppSettings::textSizePercent() const {
  return readNumber(*this, Keys::textSizePercent);
}

void AppSettings::setTextSizePercent(double percent) {
  writeDouble(percent, Keys::textSizePercent.name);
}

bool AppSettings::textBold() const {
  return readAnnotationBool(Keys::textBold, &Annotation::effectiveBold);
}

void AppSettings::setTextBold(bool bold) {
  writeBool(bold, Keys::textBold);
}

bool AppSettings::textItalic() const {
  return readAnnotationBool(Keys::textItalic, &Annotation::effectiveItalic);
}

void AppSettings::setTextItalic(bool italic) {
  writeBool(italic, Keys::textItalic);
}

bool AppSettings::textUnderline() const {
  return m_defaults.boolForKey(Keys::textUnderline);
}

void AppSettings::setTextUnderline(bool underline) {
  writeBool(underline, Keys::textUnderline);
}

TextAlignment AppSettings::textAlignment() const {
  return readEnumeration(m_defaults, Keys::textAlignment, TextAlignment::left);
}

void AppSettings::setTextAlignment(TextAlignment alignment) {
  writeInteger(rawValue(alignment), Keys::textAlignment);
}

double AppSettings::textRotation() const {
  return readRotation(m_defaults, Keys::textRotation);
}

void AppSettings::setTextRotation(double degrees) {
  writeDouble(degrees, Keys::textRotation, &TextRotation::snapped);
}

TextBannerStyle AppSettings::textBanner() const {
  return readEnumeration(m_defaults, Keys::textBanner, TextBannerStyle::none);
}

void AppSettings::setTextBanner(TextBannerStyle style) {
  writeInteger(rawValue(style), Keys::textBanner);
  if (style != TextBannerStyle::none) writeInteger(rawValue(style), Keys::lastTextBanner);
}

TextBannerStyle AppSettings::lastTextBanner() const {
  if (m_defaults.hasValue(Keys::lastTextBanner)) {
    const std::optional<TextBannerStyle> stored =
        fromRawValue<TextBannerStyle>(m_defaults.integerForKey(Keys::lastTextBanner));
    if (stored && *stored != TextBannerStyle::none) return *stored;
  }
  const TextBannerStyle current = textBanner();
  return current != TextBannerStyle::none ? current : TextBannerStyle::solid;
}

void AppSettings::setLastTextBanner(TextBannerStyle style) {
  if (style == TextBannerStyle::none) return;
  writeInteger(rawValue(style), Keys::lastTextBanner);
}

namespace {

// A style the gallery's recent list may hold: one that stands for itself in
// the gallery, not the empty style nor one of the first section.
bool isRecentEligible(TextBannerStyle style) {
  if (style == TextBannerStyle::none || style == TextBannerStyle::solid ||
      style == TextBannerStyle::outline || style == TextBannerStyle::filled) {
    return false;
  }
  const auto order = textBannerGalleryOrder();
  return std::find(order.begin(), order.end(), style) != order.end();
}

constexpr std::size_t recentBannerCount = 2;

}  // namespace

std::vector<TextBannerStyle> AppSettings::recentTextBanners() const {
  std::vector<TextBannerStyle> stored;
  if (const std::optional<KeyedValue::Array> array =
          m_defaults.arrayForKey(Keys::recentTextBanners)) {
    for (const KeyedValue& element : *array) {
      if (!element.isInteger()) continue;
      if (const auto style = fromRawValue<TextBannerStyle>(element.asInteger())) {
        stored.push_back(*style);
      }
    }
  } else if (const TextBannerStyle last = lastTextBanner(); isRecentEligible(last)) {
    stored.push_back(last);
  }
  std::vector<TextBannerStyle> recent;
  for (TextBannerStyle style : stored) {
    const TextBannerStyle representative = galleryRepresentative(style);
    if (!isRecentEligible(representative)) continue;
    if (std::find(recent.begin(), recent.end(), representative) != recent.end()) continue;
    recent.push_back(representative);
    if (recent.size() == recentBannerCount) break;
  }
  return recent;
}

void AppSettings::setRecentTextBanners(TextBannerStyle style) {
  const TextBannerStyle representative = galleryRepresentative(style);
  if (!isRecentEligible(representative)) return;
  std::vector<TextBannerStyle> recent{representative};
  for (TextBannerStyle other : recentTextBanners()) {
    if (recent.size() == recentBannerCount) break;
    if (other != representative) recent.push_back(other);
  }
  KeyedValue stored = KeyedValue::array();
  for (TextBannerStyle entry : recent) stored.append(std::int64_t{rawValue(entry)});
  m_defaults.set(Keys::recentTextBanners, std::move(stored));
}

std::optional<bool> AppSettings::handwritingBold() const {
  return readStoredBool(Keys::handwritingBold);
}

void AppSettings::setHandwritingBold(std::optional<bool> bold) {
  if (bold) {
    writeBool(*bold, Keys::handwritingBold);
  } else {
    m_defaults.removeObject(Keys::handwritingBold);
  }
}

std::optional<Ink> AppSettings::textBackdrop() const {
  const Ink color = readColor(Keys::textBackdrop, Ink::clear);
  if (color.a > 0) return color;
  return std::nullopt;
}

void AppSettings::setTextBackdrop(const std::optional<Ink>& color) {
  if (color && color->a > 0) {
    writeColor(*color, Keys::textBackdrop);
  } else {
    m_defaults.removeObject(Keys::textBackdrop);
  }
}

double AppSettings::textBackdropRounding() const {
  if (!m_defaults.hasValue(Keys::textBackdropRounding)) return RectangleStyle::defaultRounding;
  return RectangleStyle::clampedRounding(m_defaults.doubleForKey(Keys::textBackdropRounding));
}

void AppSettings::setTextBackdropRounding(double rounding) {
  writeDouble(rounding, Keys::textBackdropRounding, &RectangleStyle::clampedRounding);
}

std::optional<Ink> AppSettings::bannerBorderColor() const {
  return readOptionalColor(Keys::bannerBorderColor, bannerAccentFallback);
}

void AppSettings::setBannerBorderColor(const std::optional<Ink>& color) {
  writeOptionalColor(color, Keys::bannerBorderColor);
}

std::optional<Ink> AppSettings::bannerTitleColor() const {
  return readOptionalColor(Keys::bannerTitleColor, bannerAccentFallback);
}

void AppSettings::setBannerTitleColor(const std::optional<Ink>& color) {
  writeOptionalColor(color, Keys::bannerTitleColor);
}

std::optional<Ink> AppSettings::bannerTextColor() const {
  return readOptionalColor(Keys::bannerTextColor, Ink::white);
}

void AppSettings::setBannerTextColor(const std::optional<Ink>& color) {
  writeOptionalColor(color, Keys::bannerTextColor);
}

std::optional<Ink> AppSettings::bannerBackgroundColor() const {
  return readOptionalColor(Keys::bannerBackgroundColor, Ink::white);
}

void AppSettings::setBannerBackgroundColor(const std::optional<Ink>& color) {
  writeOptionalColor(color, Keys::bannerBackgroundColor);
}

std::optional<Ink> AppSettings::bannerIconColor() const {
  return readOptionalColor(Keys::bannerIconColor, Ink::systemBlue);
}

void AppSettings::setBannerIconColor(const std::optional<Ink>& color) {
  writeOptionalColor(color, Keys::bannerIconColor);
}

std::optional<BannerIcon> AppSettings::bannerIcon() const {
  const std::optional<KeyedValue> value = m_defaults.objectForKey(Keys::bannerIcon);
  if (!value || !value->isInteger()) return std::nullopt;
  return fromRawValue<BannerIcon>(value->asInteger());
}

void AppSettings::setBannerIcon(std::optional<BannerIcon> icon) {
  if (icon) {
    writeInteger(rawValue(*icon), Keys::bannerIcon);
  } else {
    m_defaults.removeObject(Keys::bannerIcon);
  }
}

bool AppSettings::bannerIconVisible() const {
  return readStoredBool(Keys::bannerIconVisible).value_or(true);
}

void AppSettings::setBannerIconVisible(bool visible) {
  writeBool(visible, Keys::bannerIconVisible);
}

TextBannerGradient AppSettings::bannerGradient() const {
  return readEnumeration(m_defaults, Keys::bannerGradient, TextBannerGradient::spectrum);
}

void AppSettings::setBannerGradient(TextBannerGradient gradient) {
  writeInteger(rawValue(gradient), Keys::bannerGradient);
}

Ink AppSettings::textColor() const {
  const auto component = [&](std::string_view key, double fallback) {
    return m_defaults.hasValue(key) ? m_defaults.doubleForKey(key) : fallback;
  };
  const Ink fallback{component(Keys::inkR, Ink::defaultMarkup.r),
                     component(Keys::inkG, Ink::defaultMarkup.g),
                     component(Keys::inkB, Ink::defaultMarkup.b), 1};
  return readColor(Keys::textColor, fallback);
}

void AppSettings::setTextColor(const Ink& color) {
  writeColor(color, Keys::textColor);
  writeDouble(color.r, Keys::inkR);
  writeDouble(color.g, Keys::inkG);
  writeDouble(color.b, Keys::inkB);
}

// --- Arrow ---

Ink AppSettings::arrowColor() const {
  for (std::string_view key : {Keys::textColor, Keys::inkR, Keys::inkG, Keys::inkB}) {
    if (m_defaults.hasValue(key)) return readColor(Keys::arrowColor, textColor());
  }
  return readColor(Keys::arrowColor, ArrowStyle::defaultColor);
}

void AppSettings::setArrowColor(const Ink& color) {
  writeColor(color, Keys::arrowColor);
}

ArrowPreset AppSettings::arrowPreset() const {
  return readEnumeration(m_defaults, Keys::arrowPreset, ArrowPreset::basic);
}

void AppSettings::setArrowPreset(ArrowPreset preset) {
  writeInteger(rawValue(preset), Keys::arrowPreset);
}

ArrowPathStyle AppSettings::arrowPathStyle() const {
  return readEnumeration(m_defaults, Keys::arrowPathStyle, ArrowStyle::defaultPathStyle);
}

void AppSettings::setArrowPathStyle(ArrowPathStyle style) {
  writeInteger(rawValue(style), Keys::arrowPathStyle);
}

double AppSettings::arrowCurvature() const {
  return readNumber(*this, Keys::arrowCurvature);
}

void AppSettings::setArrowCurvature(double curvature) {
  writeDouble(curvature, Keys::arrowCurvature.name);
}

double AppSettings::arrowStraighten() const {
  return readNumber(*this, Keys::arrowStraighten);
}

void AppSettings::setArrowStraighten(double straighten) {
  writeDouble(straighten, Keys::arrowStraighten.name);
}

bool AppSettings::arrowShadow() const {
  return m_defaults.boolForKey(Keys::arrowShadow);
}

void AppSettings::setArrowShadow(bool shadow) {
  writeBool(shadow, Keys::arrowShadow);
}

bool AppSettings::arrowGlow() const {
  return m_defaults.boolForKey(Keys::arrowGlow);
}

void AppSettings::setArrowGlow(bool glow) {
  writeBool(glow, Keys::arrowGlow);
}

double AppSettings::arrowGlowAmount() const {
  return readNumber(*this, Keys::arrowGlowAmount);
}

void AppSettings::setArrowGlowAmount(double amount) {
  writeDouble(amount, Keys::arrowGlowAmount.name);
}

std::optional<Ink> AppSettings::arrowGlowColor() const {
  return readOptionalColor(Keys::arrowGlowColor, ArrowStyle::defaultColor);
}

void AppSettings::setArrowGlowColor(const std::optional<Ink>& color) {
  writeOptionalColor(color, Keys::arrowGlowColor);
}

bool AppSettings::arrowStrokeVisible() const {
  return readPresentBool(Keys::arrowStrokeVisible, true);
}

void AppSettings::setArrowStrokeVisible(bool visible) {
  writeBool(visible, Keys::arrowStrokeVisible);
}

double AppSettings::arrowWidth() const {
  return readNumber(*this, Keys::arrowWidth);
}

void AppSettings::setArrowWidth(double width) {
  writeDouble(width, Keys::arrowWidth.name, &ArrowStyle::clampedWidth);
}

bool AppSettings::arrowFlipCurve() const {
  return m_defaults.boolForKey(Keys::arrowFlipCurve);
}

void AppSettings::setArrowFlipCurve(bool flip) {
  writeBool(flip, Keys::arrowFlipCurve);
}

bool AppSettings::arrowFadeTail() const {
  return readPresentBool(Keys::arrowFadeTail, ArrowStyle::defaultFadeTail);
}

void AppSettings::setArrowFadeTail(bool fade) {
  writeBool(fade, Keys::arrowFadeTail);
}

Ink AppSettings::arrowBorder() const {
  return readColor(Keys::arrowBorder, inkFromBytes(255, 214, 10));
}

void AppSettings::setArrowBorder(const Ink& color) {
  writeColor(color, Keys::arrowBorder);
}

double AppSettings::arrowBorderWidth() const {
  return readNumber(*this, Keys::arrowBorderWidth);
}

void AppSettings::setArrowBorderWidth(double width) {
  writeDouble(width, Keys::arrowBorderWidth.name, &ArrowStyle::clampedBorderWidth);
}

ArrowHeadStyle AppSettings::arrowHead() const {
  return readPresentEnumeration(m_defaults, Keys::arrowHead, ArrowStyle::defaultHead);
}

void AppSettings::setArrowHead(ArrowHeadStyle head) {
  writeInteger(rawValue(head), Keys::arrowHead);
}

// --- Shapes ---

Ink AppSettings::shapeColor() const {
  return readColor(Keys::shapeColor, ShapeStyle::defaultColor);
}

void AppSettings::setShapeColor(const Ink& color) {
  writeColor(color, Keys::shapeColor);
}

Ink AppSettings::shapeFillColor() const {
  return readColor(Keys::shapeFillColor, ShapeStyle::defaultFillColor);
}

void AppSettings::setShapeFillColor(const Ink& color) {
  writeColor(color, Keys::shapeFillColor);
}

bool AppSettings::shapeFilled() const {
  return m_defaults.boolForKey(Keys::shapeFilled);
}

void AppSettings::setShapeFilled(bool filled) {
  writeBool(filled, Keys::shapeFilled);
}

double AppSettings::shapeWidth() const {
  return readNumber(*this, Keys::shapeWidth);
}

void AppSettings::setShapeWidth(double width) {
  writeDouble(width, Keys::shapeWidth.name);
}

double AppSettings::shapeSize() const {
  return readNumber(*this, Keys::shapeSize);
}

void AppSettings::setShapeSize(double size) {
  writeDouble(size, Keys::shapeSize.name);
}

double AppSettings::rectangleRounding() const {
  return readNumber(*this, Keys::rectangleRounding);
}

void AppSettings::setRectangleRounding(double rounding) {
  writeDouble(rounding, Keys::rectangleRounding.name, &RectangleStyle::clampedRounding);
}

// --- Spotlight ---

Ink AppSettings::spotlightColor() const {
  return readColor(Keys::spotlightColor, SpotlightStyle::defaultColor);
}

void AppSettings::setSpotlightColor(const Ink& color) {
  writeColor(color, Keys::spotlightColor);
}

Ink AppSettings::spotlightFillColor() const {
  return readColor(Keys::spotlightFillColor, SpotlightStyle::defaultFillColor);
}

void AppSettings::setSpotlightFillColor(const Ink& color) {
  writeColor(color, Keys::spotlightFillColor);
}

double AppSettings::spotlightSize() const {
  return readNumber(*this, Keys::spotlightSize);
}

void AppSettings::setSpotlightSize(double size) {
  writeDouble(size, Keys::spotlightSize.name);
}

double AppSettings::spotlightWidth() const {
  return readNumber(*this, Keys::spotlightWidth);
}

void AppSettings::setSpotlightWidth(double width) {
  writeDouble(width, Keys::spotlightWidth.name);
}

double AppSettings::spotlightIntensity() const {
  return readNumber(*this, Keys::spotlightIntensity);
}

void AppSettings::setSpotlightIntensity(double intensity) {
  writeDouble(intensity, Keys::spotlightIntensity.name, &SpotlightStyle::clampedIntensity);
}

double AppSettings::spotlightFillIntensity() const {
  return readNumber(*this, Keys::spotlightFillIntensity);
}

void AppSettings::setSpotlightFillIntensity(double intensity) {
  writeDouble(intensity, Keys::spotlightFillIntensity.name, &SpotlightStyle::clampedFillIntensity);
}

double AppSettings::spotlightGlowIntensity() const {
  return readNumber(*this, Keys::spotlightGlowIntensity);
}

void AppSettings::setSpotlightGlowIntensity(double intensity) {
  writeDouble(intensity, Keys::spotlightGlowIntensity.name, &SpotlightStyle::clampedFillIntensity);
}

double AppSettings::spotlightZoom() const {
  return readNumber(*this, Keys::spotlightZoom);
}

void AppSettings::setSpotlightZoom(double zoom) {
  writeDouble(zoom, Keys::spotlightZoom.name, &SpotlightStyle::clampedZoom);
}

bool AppSettings::spotlightFilled() const {
  return readPresentBool(Keys::spotlightFilled, true);
}

void AppSettings::setSpotlightFilled(bool filled) {
  writeBool(filled, Keys::spotlightFilled);
}

// --- Counter ---

Ink AppSettings::counterBackground() const {
  return readColor(Keys::counterBackground, CounterStyle::defaultBackground);
}

void AppSettings::setCounterBackground(const Ink& color) {
  writeColor(color, Keys::counterBackground);
}

Ink AppSettings::counterForeground() const {
  return readColor(Keys::counterForeground, CounterStyle::defaultForeground);
}

void AppSettings::setCounterForeground(const Ink& color) {
  writeColor(color, Keys::counterForeground);
}

Ink AppSettings::counterBorder() const {
  return readColor(Keys::counterBorder, CounterStyle::defaultBorderColor);
}

void AppSettings::setCounterBorder(const Ink& color) {
  writeColor(color, Keys::counterBorder);
}

double AppSettings::counterBorderWidth() const {
  return readNumber(*this, Keys::counterBorderWidth);
}

void AppSettings::setCounterBorderWidth(double width) {
  writeDouble(width, Keys::counterBorderWidth.name);
}

CounterTreatment AppSettings::counterTreatment() const {
  return readEnumeration(m_defaults, Keys::counterTreatment, CounterTreatment::filledCircle);
}

void AppSettings::setCounterTreatment(CounterTreatment treatment) {
  writeInteger(rawValue(treatment), Keys::counterTreatment);
}

double AppSettings::counterRotation() const {
  return readRotation(m_defaults, Keys::counterRotation);
}

void AppSettings::setCounterRotation(double degrees) {
  writeDouble(degrees, Keys::counterRotation, &TextRotation::snapped);
}

double AppSettings::counterShadow() const {
  return readNumber(*this, Keys::counterShadow);
}

void AppSettings::setCounterShadow(double amount) {
  writeDouble(amount, Keys::counterShadow.name);
}

double AppSettings::counterSize() const {
  return readNumber(*this, Keys::counterSize);
}

void AppSettings::setCounterSize(double size) {
  writeDouble(size, Keys::counterSize.name);
}

double AppSettings::counterSizePercent() const {
  constexpr double fallback = 18;
  constexpr double minimum = 4;
  if (!m_defaults.hasValue(Keys::counterSizePercent)) return fallback;
  const double percent = m_defaults.doubleForKey(Keys::counterSizePercent);
  if (!std::isfinite(percent)) return fallback;
  return percent < minimum ? minimum : percent;
}

void AppSettings::setCounterSizePercent(double percent) {
  writeDouble(percent, Keys::counterSizePercent);
}

}  // namespace quillmark
