#include "app/model/AnnotationShadow.h"

#include "app/model/Clamping.h"
#include "app/model/EnumerationCoding.h"
#include "platform/coding/KeyedReader.h"
#include "platform/coding/KeyedValue.h"

#include <algorithm>
#include <cmath>

namespace quillmark {

namespace {

double resolved(const std::optional<double>& value, double minimum, double maximum,
                double fallback) {
  return clampedNumber(value.value_or(fallback), minimum, maximum, fallback);
}

bool presentAndFinite(const std::optional<double>& value) {
  return value && std::isfinite(*value);
}

double clampedComponent(double value) {
  if (!std::isfinite(value) || value < 0) return 0;
  return std::min(value, 1.0);
}

}  // namespace

double AnnotationShadow::resolvedIntensity() const {
  return resolved(intensity, 0, 15, 1);
}

double AnnotationShadow::resolvedExtent() const {
  return resolved(extent, 1, 3, 1);
}

double AnnotationShadow::resolvedBlur() const {
  return clampedNumber(blur, 0, 48, 12);
}

double AnnotationShadow::resolvedDistance() const {
  return clampedNumber(distance, 0, 24, 4);
}

double AnnotationShadow::resolvedOpacity() const {
  return clampedNumber(opacity, 0, 0.4, defaultOpacity);
}

std::vector<AnnotationShadow::Layer> AnnotationShadow::layers(bool cartoonStyle) const {
  if (presentAndFinite(intensity) && *intensity <= 0) return {};

  std::vector<Layer> result;
  switch (elevation) {
    case ShadowElevation::none:
      break;
    case ShadowElevation::subtle:
      result = {{3, 1.5, 0.12}, {6, 2, 0.06}};
      break;
    case ShadowElevation::floating:
      result = {{3, 2, 0.14}, {28, 12, 0.08}};
      break;
    case ShadowElevation::sticker:
      if (cartoonStyle) {
        result = {{0, 5.65, 0.45}};
      } else {
        result = {{2, 1, 0.18}, {8, 4, 0.1}};
      }
      break;
    case ShadowElevation::custom: {
      // A tight contact layer under the stored, softer one.
      const double softBlur = resolvedBlur();
      const double softDistance = resolvedDistance();
      const double softOpacity = resolvedOpacity();
      result = {{std::min(softBlur * 0.3, 4.0), std::min(softDistance * 0.25, 2.0), softOpacity},
                {softBlur, softDistance, softOpacity * 0.6}};
      break;
    }
  }

  if (presentAndFinite(extent) && *extent >= 1) {
    const double factor = std::min(*extent, 3.0);
    for (Layer& layer : result) {
      layer.blur *= factor;
      layer.distance *= factor;
    }
  }
  return result;
}

Ink AnnotationShadow::layerColor(double layerOpacity, const std::optional<Ink>& mixToward) const {
  double alpha = layerOpacity;
  if (presentAndFinite(intensity)) {
    alpha = *intensity < 0 ? 0 : alpha * std::min(*intensity, 15.0);
  }
  if (tint.a < 1) alpha *= std::max(tint.a, 0.0);

  const double mix = mixToward ? 0.075 : 0;
  const Ink toward = mixToward.value_or(Ink::black);
  return Ink{clampedComponent(mix * toward.r + (1 - mix) * tint.r),
             clampedComponent(mix * toward.g + (1 - mix) * tint.g),
             clampedComponent(mix * toward.b + (1 - mix) * tint.b), clampedComponent(alpha)};
}

KeyedValue AnnotationShadow::encode() const {
  KeyedValue value = KeyedValue::dictionary();
  value.set("elevation", encodeEnumeration(elevation));
  if (intensity) value.set("intensity", *intensity);
  if (extent) value.set("extent", *extent);
  value.set("blur", blur);
  value.set("distance", distance);
  value.set("opacity", opacity);
  value.set("tint", tint.encode());
  return value;
}

AnnotationShadow AnnotationShadow::decode(const ValueReader& reader) {
  const KeyedReader keys = reader.readDictionary();
  AnnotationShadow shadow;
  shadow.elevation = decodeEnumeration<ShadowElevation>(keys.require("elevation"));
  shadow.intensity = keys.optionalDouble("intensity");
  shadow.extent = keys.optionalDouble("extent");
  shadow.blur = keys.requireDouble("blur");
  shadow.distance = keys.requireDouble("distance");
  shadow.opacity = keys.requireDouble("opacity");
  shadow.tint = Ink::decode(keys.require("tint"));
  return shadow;
}

}  // namespace quillmark
