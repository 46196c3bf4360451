#include "app/model/ArrowStyle.h"

#include "app/model/Clamping.h"

namespace quillmark::ArrowStyle {

double clampedWidth(double width) {
  return clampedNumber(width, minimumWidth, maximumWidth, defaultWidth);
}

double clampedBorderWidth(double width) {
  return clampedNumber(width, 0, maximumBorderWidth, defaultBorderWidth);
}

}  // namespace quillmark::ArrowStyle
