#pragma once

// The text of the parts of cache keys. Numbers are written in the shortest
// form that reads back the same value, an integral value with one fractional
// digit ("20.0"), so equal values give equal texts and distinct values
// distinct ones; flags are "true" or "false".

#include <string>

namespace quillmark {

struct Point;
struct Rect;
struct Size;

namespace RenderKeys {

std::string number(double value);
std::string flag(bool value);
// "(x, y)", "(width, height)", "(x, y, width, height)"
std::string point(Point value);
std::string size(Size value);
std::string rect(const Rect& value);

}  // namespace RenderKeys
}  // namespace quillmark
