#include "app/model/WidescreenAlignment.h"

namespace quillmark {

std::string_view title(WidescreenAlignment alignment) {
  switch (alignment) {
    case WidescreenAlignment::left:
      return "Left";
    case WidescreenAlignment::center:
      return "Center";
    case WidescreenAlignment::right:
      return "Right";
  }
  return {};
}

}  // namespace quillmark
