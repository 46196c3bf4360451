#include "platform/appearance/SystemColors.h"

namespace quillmark::SystemColors {

namespace {

DynamicColor withAlpha(QColor light, double lightAlpha, QColor dark, double darkAlpha) {
  light.setAlphaF(static_cast<float>(lightAlpha));
  dark.setAlphaF(static_cast<float>(darkAlpha));
  return {light, dark};
}

}  // namespace

// Label tiers are black or white at falling alphas, as desktop toolkits draw them.
const DynamicColor& label() {
  static const DynamicColor color = withAlpha(Qt::black, 0.85, Qt::white, 0.85);
  return color;
}
// The secondary tier and disabled text keep a contrast of 4.5:1 and 2:1 on
// the window and control backgrounds.
const DynamicColor& secondaryLabel() {
  static const DynamicColor color = withAlpha(Qt::black, 0.62, Qt::white, 0.62);
  return color;
}
const DynamicColor& tertiaryLabel() {
  static const DynamicColor color = withAlpha(Qt::black, 0.26, Qt::white, 0.25);
  return color;
}
const DynamicColor& quaternaryLabel() {
  static const DynamicColor color = withAlpha(Qt::black, 0.1, Qt::white, 0.1);
  return color;
}
const DynamicColor& separator() {
  static const DynamicColor color = withAlpha(Qt::black, 0.1, Qt::white, 0.1);
  return color;
}
const DynamicColor& controlAccent() {
  static const DynamicColor color = dynamicColor(0x007AFF, 0x0A84FF);
  return color;
}
const DynamicColor& systemBlue() {
  static const DynamicColor color = dynamicColor(0x007AFF, 0x0A84FF);
  return color;
}
const DynamicColor& controlBackground() {
  static const DynamicColor color = dynamicColor(0xFFFFFF, 0x1E1E1E);
  return color;
}
const DynamicColor& windowBackground() {
  static const DynamicColor color = dynamicColor(0xECECEC, 0x323232);
  return color;
}
const DynamicColor& disabledControlText() {
  static const DynamicColor color = withAlpha(Qt::black, 0.36, Qt::white, 0.36);
  return color;
}
const DynamicColor& controlText() {
  static const DynamicColor color = withAlpha(Qt::black, 0.85, Qt::white, 0.85);
  return color;
}

}  // namespace quillmark::SystemColors
