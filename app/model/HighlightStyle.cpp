#include "app/model/HighlightStyle.h"

namespace quillmark {

std::string_view title(HighlightStyle value) {
  switch (value) {
    case HighlightStyle::clean:
      return "Clean";
    case HighlightStyle::handmade:
      return "Hand-made";
  }
  return {};
}

}  // namespace quillmark
