#include "app/render/RenderKeys.h"

#include "platform/geometry/Point.h"
#include "platform/geometry/Rect.h"
#include "platform/geometry/Size.h"

#include <charconv>
#include <cmath>

namespace quillmark::RenderKeys {

std::string number(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  // -0 and 0 are equal values and share a text.
  if (value == 0) return "0.0";
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string text(buffer, result.ptr);
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

std::string flag(bool value) {
  return value ? "true" : "false";
}

std::string point(Point value) {
  return "(" + number(value.x) + ", " + number(value.y) + ")";
}

std::string size(Size value) {
  return "(" + number(value.width) + ", " + number(value.height) + ")";
}

std::string rect(const Rect& value) {
  return "(" + number(value.origin.x) + ", " + number(value.origin.y) + ", " +
         number(value.size.width) + ", " + number(value.size.height) + ")";
}

}  // namespace quillmark::RenderKeys
