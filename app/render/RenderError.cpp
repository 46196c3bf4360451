#include "app/render/RenderError.h"

namespace quillmark {

std::string_view errorDescription(RenderError error) {
  switch (error) {
    case RenderError::allocation:
      return "This image is too large to render.";
    case RenderError::encoding:
      return "The image could not be encoded.";
  }
  return "The image could not be encoded.";
}

}  // namespace quillmark
