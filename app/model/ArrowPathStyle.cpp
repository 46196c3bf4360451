#include "app/model/ArrowPathStyle.h"

namespace quillmark {

std::string_view title(ArrowPathStyle value) {
  switch (value) {
    case ArrowPathStyle::standard:
      return "Standard";
    case ArrowPathStyle::curved:
      return "Curved";
    case ArrowPathStyle::angled:
      return "Angled";
    case ArrowPathStyle::dashed:
      return "Dashed";
  }
  return {};
}

bool isBent(ArrowPathStyle style) {
  return style == ArrowPathStyle::curved || style == ArrowPathStyle::angled;
}

}  // namespace quillmark
