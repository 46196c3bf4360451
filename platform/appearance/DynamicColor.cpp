#include "platform/appearance/DynamicColor.h"

#include <algorithm>
#include <cmath>

namespace quillmark {

QColor DynamicColor::resolved(double alpha) const {
  QColor color = resolved();
  if (std::isfinite(alpha)) color.setAlphaF(static_cast<float>(std::clamp(alpha, 0.0, 1.0)));
  return color;
}

QColor colorFromHex(std::uint32_t value) {
  return QColor(static_cast<int>((value >> 16) & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                static_cast<int>(value & 0xFF));
}

DynamicColor dynamicColor(std::uint32_t light, std::uint32_t dark) {
  return {colorFromHex(light), colorFromHex(dark)};
}

}  // namespace quillmark
