#include "app/model/HighlightStyleDefaults.h"

#include "app/model/AnnotationColorPreset.h"
#include "app/model/Clamping.h"

namespace quillmark::HighlightStyleDefaults {

double clampedIntensity(double value) {
  return clampedNumber(value, 0.05, 1, intensity);
}

bool isDefaultColor(const Ink& ink) {
  return ink.a == 0 || matches(AnnotationColorPreset::yellow, ink, AlphaComparison::ignored);
}

}  // namespace quillmark::HighlightStyleDefaults
