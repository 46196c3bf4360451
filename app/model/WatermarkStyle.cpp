#include "app/model/WatermarkStyle.h"

#include "app/model/Clamping.h"
#include "app/model/EnumerationCoding.h"
#include "platform/coding/KeyedReader.h"
#include "platform/coding/KeyedValue.h"

namespace quillmark {

WatermarkStyle WatermarkStyle::normalized() const {
  WatermarkStyle style = *this;
  style.size = clampedNumber(size, minimumSize, maximumSize, defaultSize);
  style.weight = clampedNumber(weight, 0, maximumWeight, defaultWeight);
  style.insets = clampedNumber(insets, 0, maximumInsets, defaultInsets);
  style.scale = clampedNumber(scale, minimumScale, maximumScale, defaultScale);
  style.spacing = clampedNumber(spacing, minimumSpacing, maximumSpacing, defaultSpacing);
  style.angle = clampedNumber(angle, -maximumAngle, maximumAngle, defaultAngle);
  return style;
}

std::string_view WatermarkStyle::weightName() const {
  const double normalizedWeight = clampedNumber(weight, 0, maximumWeight, defaultWeight);
  if (normalizedWeight < 0.5) return "Light";
  if (normalizedWeight < 1.5) return "Standard";
  return "Bold";
}

KeyedValue WatermarkStyle::encode() const {
  KeyedValue value = KeyedValue::dictionary();
  value.set("type", encodeEnumeration(type));
  value.set("colorMode", encodeEnumeration(colorMode));
  value.set("size", size);
  value.set("weight", weight);
  value.set("placement", encodeEnumeration(placement));
  value.set("insets", insets);
  value.set("scale", scale);
  value.set("spacing", spacing);
  value.set("angle", angle);
  value.set("appearance", encodeEnumeration(appearance));
  return value;
}

WatermarkStyle WatermarkStyle::decode(const ValueReader& reader) {
  const KeyedReader keys = reader.readDictionary();
  WatermarkStyle style;
  style.type = decodeEnumeration<WatermarkType>(keys.require("type"));
  style.colorMode = decodeEnumeration<WatermarkColorMode>(keys.require("colorMode"));
  style.size = keys.requireDouble("size");
  style.weight = keys.requireDouble("weight");
  style.placement = decodeEnumeration<WatermarkPlacement>(keys.require("placement"));
  style.insets = keys.requireDouble("insets");
  style.scale = keys.requireDouble("scale");
  style.spacing = keys.requireDouble("spacing");
  style.angle = keys.requireDouble("angle");
  style.appearance = decodeEnumeration<WatermarkAppearance>(keys.require("appearance"));
  return style;
}

}  // namespace quillmark
