#pragma once

#include "platform/geometry/Point.h"

namespace quillmark {

class KeyedValue;
class ValueReader;

// The one light that casts every annotation shadow of an image.
struct ShadowLighting {
  // Degrees, 0...180.
  double angle = 120;
  // A multiplier of the shadow distance, 0.25...2.
  double elevation = 1;

  bool operator==(const ShadowLighting&) const = default;

  static const ShadowLighting defaultLighting;

  // Not finite gives 120.
  static double clampedAngle(double angle);
  // Not finite gives 1.
  static double clampedElevation(double elevation);

  // The offset of a shadow layer at `distance` under the light, for an
  // annotation rotated by `rotation` degrees.
  static Point offset(double distance, double rotation, double angle, double elevation);
  Point offset(double distance, double rotation) const {
    return offset(distance, rotation, angle, elevation);
  }

  // {"angle", "elevation"}, both required.
  KeyedValue encode() const;
  static ShadowLighting decode(const ValueReader& reader);
};

inline constexpr ShadowLighting ShadowLighting::defaultLighting{120, 1};

}  // namespace quillmark
