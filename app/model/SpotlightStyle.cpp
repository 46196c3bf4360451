#include "app/model/SpotlightStyle.h"

#include "app/model/Clamping.h"

namespace quillmark::SpotlightStyle {

double clampedIntensity(double intensity) {
  return clampedNumber(intensity, minimumIntensity, 1, 0.7);
}

double clampedFillIntensity(double intensity) {
  return clampedNumber(intensity, 0, 1, 0.5);
}

double clampedZoom(double zoom) {
  return clampedNumber(zoom, 1, 3, 1);
}

}  // namespace quillmark::SpotlightStyle
