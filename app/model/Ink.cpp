#include "app/model/Ink.h"

#include "platform/coding/KeyedReader.h"
#include "platform/coding/KeyedValue.h"

#include <QColor>

#include <algorithm>
#include <cmath>

namespace quillmark {

namespace {

double clampedUnit(double value) {
  if (!std::isfinite(value) || value < 0) return 0;
  return value >= 1 ? 1 : value;
}

double linearised(double component) {
  return component <= 0.04045 ? component / 12.92 : std::pow((component + 0.055) / 1.055, 2.4);
}

bool nearOne(double value) {
  return std::abs(value - 1) < 1e-5;
}

}  // namespace

Ink Ink::opaque(double red, double green, double blue) {
  return Ink{clampedUnit(red), clampedUnit(green), clampedUnit(blue), 1};
}

Ink Ink::fromColor(const QColor& color) {
  if (!color.isValid()) return systemPink;
  // Extended sRGB keeps components outside 0...1; every other model converts.
  const QColor srgb = color.spec() == QColor::ExtendedRgb ? color : color.toRgb();
  return Ink{srgb.redF(), srgb.greenF(), srgb.blueF(), srgb.alphaF()};
}

QColor Ink::color() const {
  // Qt keeps components outside 0...1 as extended sRGB; a non-finite one would
  // reach an integer conversion inside Qt, so it is drawn as 0.
  const auto finite = [](double value) { return std::isfinite(value) ? float(value) : 0.0f; };
  return QColor::fromRgbF(finite(r), finite(g), finite(b), float(clampedUnit(a)));
}

HueSaturationBrightness Ink::hueSaturationBrightness() const {
  const double maximum = std::max({r, g, b});
  const double minimum = std::min({r, g, b});
  const double chroma = maximum - minimum;
  HueSaturationBrightness result;
  result.brightness = maximum;
  result.alpha = a;
  result.saturation = maximum > 0 ? chroma / maximum : 0;
  if (chroma > 0) {
    double hue;
    if (maximum == r) {
      hue = (g - b) / chroma;
    } else if (maximum == g) {
      hue = (b - r) / chroma + 2;
    } else {
      hue = (r - g) / chroma + 4;
    }
    hue /= 6;
    if (hue < 0) hue += 1;
    result.hue = hue;
  }
  return result;
}

Ink Ink::fromHueSaturationBrightness(double hue, double saturation, double brightness,
                                     double alpha) {
  const double h = std::isfinite(hue) ? hue - std::floor(hue) : 0;
  const double s = clampedUnit(saturation);
  const double v = clampedUnit(brightness);
  const double sector = h * 6;
  const int index = std::min(int(sector), 5);
  const double fraction = sector - index;
  const double p = v * (1 - s);
  const double q = v * (1 - s * fraction);
  const double t = v * (1 - s * (1 - fraction));
  switch (index) {
    case 0:
      return Ink{v, t, p, alpha};
    case 1:
      return Ink{q, v, p, alpha};
    case 2:
      return Ink{p, v, t, alpha};
    case 3:
      return Ink{p, q, v, alpha};
    case 4:
      return Ink{t, p, v, alpha};
    default:
      return Ink{v, p, q, alpha};
  }
}

Ink Ink::contrastingInk() const {
  return nearOne(r) && nearOne(g) && nearOne(b) ? black : white;
}

Ink Ink::contrastingLabelInk(double red, double green, double blue) {
  const Ink ink = opaque(red, green, blue);
  const double luminance =
      0.2126 * linearised(ink.r) + 0.7152 * linearised(ink.g) + 0.0722 * linearised(ink.b);
  return luminance > 0.179 ? black : white;
}

KeyedValue Ink::encode() const {
  KeyedValue value = KeyedValue::dictionary();
  value.set("r", r);
  value.set("g", g);
  value.set("b", b);
  value.set("a", a);
  return value;
}

Ink Ink::decode(const ValueReader& reader) {
  const KeyedReader keys = reader.readDictionary();
  return Ink{keys.requireDouble("r"), keys.requireDouble("g"), keys.requireDouble("b"),
             keys.requireDouble("a")};
}

}  // namespace quillmark
