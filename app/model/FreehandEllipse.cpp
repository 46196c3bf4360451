#include "app/model/FreehandEllipse.h"

#include "app/model/Clamping.h"
#include "platform/coding/KeyedReader.h"
#include "platform/coding/KeyedValue.h"

#include <cmath>
#include <utility>

namespace quillmark {

namespace {

constexpr double coordinateLimit = 1'000'000;

KeyedValue numberPair(double first, double second) {
  return KeyedValue(KeyedValue::Array{KeyedValue(first), KeyedValue(second)});
}

std::pair<double, double> readNumberPair(const ValueReader& reader) {
  const KeyedValue::Array& items = reader.readArray();
  if (items.size() != 2) reader.fail("expected a list of two numbers");
  return {reader.element(0).readDouble(), reader.element(1).readDouble()};
}

}  // namespace

bool FreehandEllipse::isValid() const {
  const auto finite = [](double value) { return std::isfinite(value); };
  return finite(center.x) && finite(center.y) && std::abs(center.x) <= coordinateLimit &&
         std::abs(center.y) <= coordinateLimit && finite(radius.width) && finite(radius.height) &&
         radius.width > 0 && radius.height > 0 && radius.width < coordinateLimit &&
         radius.height < coordinateLimit && finite(rotation);
}

bool FreehandEllipse::isFullBlend() const {
  return !blend || !std::isfinite(*blend) || *blend >= 1;
}

double FreehandEllipse::resolvedBlend() const {
  if (!blend) return 1;
  return clampedNumber(*blend, 0, 1, 1);
}

Rect FreehandEllipse::bounds() const {
  const double c = std::cos(rotation);
  const double s = std::sin(rotation);
  const double w = radius.width;
  const double h = radius.height;
  const double extentX = std::hypot(w * c, h * s);
  const double extentY = std::hypot(w * s, h * c);
  return Rect(center.x - extentX, center.y - extentY, 2 * extentX, 2 * extentY);
}

Point FreehandEllipse::pointAt(double t) const {
  const double c = std::cos(rotation);
  const double s = std::sin(rotation);
  const double x = radius.width * std::cos(t);
  const double y = radius.height * std::sin(t);
  return Point{center.x + x * c - y * s, center.y + x * s + y * c};
}

KeyedValue FreehandEllipse::encode() const {
  KeyedValue value = KeyedValue::dictionary();
  value.set("center", numberPair(center.x, center.y));
  value.set("radius", numberPair(radius.width, radius.height));
  value.set("rotation", rotation);
  if (blend) value.set("blend", *blend);
  if (startAngle) value.set("startAngle", *startAngle);
  if (clockwise) value.set("clockwise", *clockwise);
  return value;
}

FreehandEllipse FreehandEllipse::decode(const ValueReader& reader) {
  const KeyedReader keys = reader.readDictionary();
  FreehandEllipse ellipse;
  const auto [x, y] = readNumberPair(keys.require("center"));
  const auto [width, height] = readNumberPair(keys.require("radius"));
  ellipse.center = Point{x, y};
  ellipse.radius = Size{width, height};
  ellipse.rotation = keys.requireDouble("rotation");
  ellipse.blend = keys.optionalDouble("blend");
  ellipse.startAngle = keys.optionalDouble("startAngle");
  ellipse.clockwise = keys.optionalBool("clockwise");
  return ellipse;
}

}  // namespace quillmark
