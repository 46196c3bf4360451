#include "app/model/ShapeBorderStyle.h"

namespace quillmark {

std::string_view title(ShapeBorderStyle value) {
  switch (value) {
    case ShapeBorderStyle::solid:
      return "Solid";
    case ShapeBorderStyle::dashed:
      return "Dashed";
    case ShapeBorderStyle::dotted:
      return "Dotted";
    case ShapeBorderStyle::handDrawn:
      return "Hand-drawn";
  }
  return {};
}

bool isPatterned(ShapeBorderStyle style) {
  return style == ShapeBorderStyle::dashed || style == ShapeBorderStyle::dotted;
}

}  // namespace quillmark
