#include "platform/graphics/Color.h"

#include <QColor>

#include <algorithm>
#include <cmath>

namespace quillmark {

namespace {

float unit(double value) {
  if (!std::isfinite(value)) return 0;
  return static_cast<float>(std::clamp(value, 0.0, 1.0));
}

}  // namespace

QColor Color::toQColor() const {
  return QColor::fromRgbF(unit(r), unit(g), unit(b), unit(a));
}

Color Color::fromQColor(const QColor& color) {
  const QColor rgb = color.toRgb();
  return {rgb.redF(), rgb.greenF(), rgb.blueF(), rgb.alphaF()};
}

}  // namespace quillmark
