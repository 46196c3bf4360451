#include "app/model/ArrowHeadStyle.h"

namespace quillmark {

std::string_view title(ArrowHeadStyle value) {
  switch (value) {
    case ArrowHeadStyle::filled:
      return "Filled";
    case ArrowHeadStyle::open:
      return "Open";
    case ArrowHeadStyle::doubleEnded:
      return "Double";
    case ArrowHeadStyle::doubleOpen:
      return "Double Open";
    case ArrowHeadStyle::none:
      return "None";
  }
  return {};
}

bool isOpen(ArrowHeadStyle style) {
  return style == ArrowHeadStyle::open || style == ArrowHeadStyle::doubleOpen;
}

}  // namespace quillmark
