#include "app/model/EditorStrokeSizing.h"

#include <algorithm>
#include <cmath>

namespace quillmark::EditorStrokeSizing {

double scale(double imageWidth, double imageHeight, double inset) {
  const double side = std::min(imageWidth, imageHeight) - 2 * inset;
  return (std::isnan(side) ? 1 : std::max(side, 1.0)) / 1200;
}

}  // namespace quillmark::EditorStrokeSizing
