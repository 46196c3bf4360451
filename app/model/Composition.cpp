#include "app/model/Composition.h"

#include "app/model/Clamping.h"
#include "app/model/EnumerationCoding.h"
#include "app/model/TextCoding.h"
#include "platform/coding/KeyedReader.h"
#include "platform/coding/KeyedValue.h"

#include <algorithm>
#include <cmath>

namespace quillmark {

namespace {

constexpr double maximumBorderWidth = 72;
constexpr double floatingInnerCornerRadius = 18;
// The framed inner radius follows the outer one until the user sets it.
constexpr double framedInnerRadiusFactor = 0.375;
constexpr double defaultFloatingShadow = 36;
// Of a composition that has only the widescreen switch.
constexpr int switchedWidescreenLevel = 3;

KeyedValue encodePoint(Point point) {
  return KeyedValue(KeyedValue::Array{KeyedValue(point.x), KeyedValue(point.y)});
}

Point decodePoint(const ValueReader& reader) {
  const KeyedValue::Array& items = reader.readArray();
  if (items.size() != 2) reader.fail("expected a point as a list of two numbers");
  return Point{reader.element(0).readDouble(), reader.element(1).readDouble()};
}

ScreenshotPresentationMode decodePresentationMode(const ValueReader& reader) {
  const std::string& text = reader.readString();
  const std::optional<ScreenshotPresentationMode> mode = presentationModeFromRawText(text);
  if (!mode) reader.fail("unknown presentation mode \"" + text + "\"");
  return *mode;
}

}  // namespace

const Composition& Composition::defaults() {
  static const Composition composition;
  return composition;
}

const Composition& Composition::plain() {
  static const Composition composition = [] {
    Composition plainComposition;
    plainComposition.background = Background::transparent;
    plainComposition.padding = 0;
    plainComposition.cornerRadius = 0;
    plainComposition.innerCornerRadius = 0.0;
    return plainComposition;
  }();
  return composition;
}

double Composition::effectivePadding() const {
  if (background == Background::transparent) return 0;
  return clampedNumber(padding, 0, maximumPadding, 0);
}

double Composition::effectiveCornerRadius() const {
  return clampedNumber(cornerRadius, 0, maximumCornerRadius, defaultCornerRadius);
}

double Composition::effectiveInnerCornerRadius() const {
  if (innerCornerRadius && std::isfinite(*innerCornerRadius)) {
    return std::clamp(*innerCornerRadius, 0.0, maximumInnerCornerRadius);
  }
  if (presentationMode == ScreenshotPresentationMode::floating) return floatingInnerCornerRadius;
  return framedInnerRadiusFactor * effectiveCornerRadius();
}

ShadowLighting Composition::effectiveShadowLighting() const {
  return shadowLighting.value_or(ShadowLighting::defaultLighting);
}

double Composition::effectiveFloatingShadow() const {
  if (!floatingShadow) return defaultFloatingShadow;
  return clampedNumber(*floatingShadow, 0, maximumFloatingShadow, defaultFloatingShadow);
}

double Composition::effectiveWatermarkIntensity() const {
  return clampedNumber(watermarkIntensity, 0, 1, defaultWatermarkIntensity);
}

std::optional<double> Composition::effectiveBorderWidth() const {
  if (!borderWidth || !std::isfinite(*borderWidth)) return std::nullopt;
  return std::clamp(*borderWidth, minimumBorderWidth, maximumBorderWidth);
}

int Composition::effectiveWidescreenLevel() const {
  if (widescreenLevel) {
    return int(std::clamp(*widescreenLevel, std::int64_t{0}, maximumWidescreenLevel));
  }
  return widescreen.value_or(false) ? switchedWidescreenLevel : 0;
}

WidescreenAlignment Composition::effectiveWidescreenAlignment() const {
  return widescreenAlignment.value_or(WidescreenAlignment::center);
}

bool Composition::hasWidescreen() const {
  if (background == Background::transparent) return false;
  if (widescreenLevel) return *widescreenLevel > 0;
  return widescreen.value_or(false);
}

double Composition::effectiveCrop() const {
  return clampedNumber(crop, 0, 1, 0);
}

Point Composition::effectiveCropOffset() const {
  if (!std::isfinite(crop) || crop <= 0) return Point{};
  return clampCropOffset(cropOffset.x, cropOffset.y);
}

double Composition::cropScale() const {
  if (!std::isfinite(crop) || crop <= 0) return 1;
  return 1 + 2 * std::min(crop, 1.0);
}

Point Composition::clampCropOffset(double x, double y) {
  return Point{clampedNumber(x, -1, 1, 0), clampedNumber(y, -1, 1, 0)};
}

KeyedValue Composition::encode() const {
  KeyedValue value = KeyedValue::dictionary();
  value.set("background", encodeEnumeration(background));
  value.set("padding", padding);
  value.set("customWatermark", encodeText(customWatermark));
  value.set("cornerRadius", cornerRadius);
  if (innerCornerRadius) value.set("innerCornerRadius", *innerCornerRadius);
  if (shadowLighting) value.set("shadowLighting", shadowLighting->encode());
  if (floatingShadow) value.set("floatingShadow", *floatingShadow);
  value.set("spotlightDimBackground", spotlightDimBackground);
  value.set("watermarkIntensity", watermarkIntensity);
  if (watermarkStyle) value.set("watermarkStyle", watermarkStyle->encode());
  value.set("borderEnabled", borderEnabled);
  value.set("borderStyle", encodeEnumeration(borderStyle));
  if (borderWidth) value.set("borderWidth", *borderWidth);
  value.set("crop", crop);
  value.set("cropOffset", encodePoint(cropOffset));
  if (widescreen) value.set("widescreen", *widescreen);
  if (widescreenLevel) value.set("widescreenLevel", *widescreenLevel);
  if (widescreenAlignment)
    value.set("widescreenAlignment", encodeEnumeration(*widescreenAlignment));
  value.set("presentationMode", rawText(presentationMode));
  return value;
}

Composition Composition::decode(const ValueReader& reader) {
  const KeyedReader keys = reader.readDictionary();
  Composition composition;
  composition.background = decodeEnumeration<Background>(keys.require("background"));
  composition.padding = keys.requireDouble("padding");
  composition.customWatermark = decodeText(keys.require("customWatermark"));
  composition.cornerRadius = keys.requireDouble("cornerRadius");
  composition.innerCornerRadius = keys.optionalDouble("innerCornerRadius");
  if (const auto lighting = keys.optional("shadowLighting")) {
    composition.shadowLighting = ShadowLighting::decode(*lighting);
  }
  composition.floatingShadow = keys.optionalDouble("floatingShadow");
  composition.spotlightDimBackground = keys.requireBool("spotlightDimBackground");
  composition.watermarkIntensity = keys.requireDouble("watermarkIntensity");
  if (const auto style = keys.optional("watermarkStyle")) {
    composition.watermarkStyle = WatermarkStyle::decode(*style);
  }
  composition.borderEnabled = keys.requireBool("borderEnabled");
  composition.borderStyle = decodeEnumeration<ImageBorderStyle>(keys.require("borderStyle"));
  composition.borderWidth = keys.optionalDouble("borderWidth");
  composition.crop = keys.requireDouble("crop");
  composition.cropOffset = decodePoint(keys.require("cropOffset"));
  composition.widescreen = keys.optionalBool("widescreen");
  composition.widescreenLevel = keys.optionalInteger("widescreenLevel");
  if (const auto alignment = keys.optional("widescreenAlignment")) {
    composition.widescreenAlignment = decodeEnumeration<WidescreenAlignment>(*alignment);
  }
  if (const auto mode = keys.optional("presentationMode")) {
    composition.presentationMode = decodePresentationMode(*mode);
  }
  return composition;
}

}  // namespace quillmark
