#pragma once

#include "app/model/Ink.h"
#include "app/model/ShadowElevation.h"

#include <optional>
#include <vector>

namespace quillmark {

class KeyedValue;
class ValueReader;

// The shadow of an annotation: an elevation preset, or custom parameters. The
// direction comes from the image's ShadowLighting.
struct AnnotationShadow {
  // One drawn shadow layer.
  struct Layer {
    double blur = 0;
    double distance = 0;
    double opacity = 0;
    bool operator==(const Layer&) const = default;
  };

  ShadowElevation elevation = ShadowElevation::none;
  // Strength multiplier of the alpha, 0...15.
  std::optional<double> intensity;
  // Size multiplier of blur and distance, 1...3.
  std::optional<double> extent;
  // The custom shadow: blur radius 0...48, offset length 0...24, alpha 0...0.4.
  double blur = 12;
  double distance = 4;
  double opacity = 0.14;
  Ink tint = inkFromBytes(15, 23, 42);

  bool operator==(const AnnotationShadow&) const = default;

  static constexpr double defaultOpacity = 0.14;
  static const Ink defaultTint;
  static const AnnotationShadow defaultShadow;
  static const AnnotationShadow subtleDefault;

  // Clamped, with the fallback for an absent or non-finite value.
  double resolvedIntensity() const;
  double resolvedExtent() const;
  double resolvedBlur() const;
  double resolvedDistance() const;
  double resolvedOpacity() const;

  // The layers to draw. cartoonStyle is set for arrows whose preset is
  // cartoon or marker: their sticker shadow is one hard layer.
  std::vector<Layer> layers(bool cartoonStyle) const;

  // The colour of a layer: the tint at the layer's opacity, strengthened by
  // the intensity, optionally mixed 7.5 % toward another colour's red, green
  // and blue.
  Ink layerColor(double layerOpacity, const std::optional<Ink>& mixToward = std::nullopt) const;

  // {"elevation", "intensity"?, "extent"?, "blur", "distance", "opacity", "tint"}.
  KeyedValue encode() const;
  static AnnotationShadow decode(const ValueReader& reader);
};

inline constexpr Ink AnnotationShadow::defaultTint = inkFromBytes(15, 23, 42);
inline constexpr AnnotationShadow AnnotationShadow::defaultShadow{
    ShadowElevation::none, std::nullopt, std::nullopt, 12, 4, 0.14, inkFromBytes(15, 23, 42)};
inline constexpr AnnotationShadow AnnotationShadow::subtleDefault{
    ShadowElevation::subtle, std::nullopt, std::nullopt, 12, 4, 0.14, inkFromBytes(15, 23, 42)};

}  // namespace quillmark
