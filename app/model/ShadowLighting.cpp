#include "app/model/ShadowLighting.h"

#include "app/model/Clamping.h"
#include "platform/coding/KeyedReader.h"
#include "platform/coding/KeyedValue.h"

#include <cmath>
#include <numbers>

namespace quillmark {

double ShadowLighting::clampedAngle(double angle) {
  return clampedNumber(angle, 0, 180, 120);
}

double ShadowLighting::clampedElevation(double elevation) {
  return clampedNumber(elevation, 0.25, 2, 1);
}

Point ShadowLighting::offset(double distance, double rotation, double angle, double elevation) {
  const double e = clampedElevation(elevation);
  const double a = clampedAngle(angle);
  const double t = (180 - a - rotation) * std::numbers::pi / 180;
  return Point{std::cos(t) * distance * e, std::sin(t) * distance * e};
}

KeyedValue ShadowLighting::encode() const {
  KeyedValue value = KeyedValue::dictionary();
  value.set("angle", angle);
  value.set("elevation", elevation);
  return value;
}

ShadowLighting ShadowLighting::decode(const ValueReader& reader) {
  const KeyedReader keys = reader.readDictionary();
  return ShadowLighting{keys.requireDouble("angle"), keys.requireDouble("elevation")};
}

}  // namespace quillmark
