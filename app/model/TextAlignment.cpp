#include "app/model/TextAlignment.h"

#include "app/model/ParagraphStyle.h"

namespace quillmark {

std::string_view title(TextAlignment value) {
  switch (value) {
    case TextAlignment::left:
      return "Left";
    case TextAlignment::center:
      return "Center";
    case TextAlignment::right:
      return "Right";
  }
  return {};
}

ParagraphStyle paragraphStyle(TextAlignment alignment) {
  ParagraphStyle style;
  style.alignment = alignment;
  return style;
}

ParagraphStyle paragraphStyle(TextAlignment alignment, std::string_view fontFamily,
                              double pointSize) {
  ParagraphStyle style = paragraphStyle(alignment);
  if (fontFamily == "Kalam") {
    style.lineHeightMultiple = 0.78;
    style.minimumLineHeight = pointSize;
    style.maximumLineHeight = pointSize;
  }
  return style;
}

}  // namespace quillmark
