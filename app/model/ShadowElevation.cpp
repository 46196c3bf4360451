#include "app/model/ShadowElevation.h"

namespace quillmark {

std::string_view title(ShadowElevation value) {
  switch (value) {
    case ShadowElevation::none:
      return "None";
    case ShadowElevation::subtle:
      return "Subtle";
    case ShadowElevation::floating:
      return "Floating";
    case ShadowElevation::sticker:
      return "Pop / Sticker";
    case ShadowElevation::custom:
      return "Custom";
  }
  return {};
}

}  // namespace quillmark
