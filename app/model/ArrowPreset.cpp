#include "app/model/ArrowPreset.h"

namespace quillmark {

std::string_view title(ArrowPreset preset) {
  switch (preset) {
    case ArrowPreset::basic:
      return "Basic";
    case ArrowPreset::handDrawn:
      return "Hand-drawn";
    case ArrowPreset::cartoon:
      return "Cartoon";
    case ArrowPreset::marker:
      return "Marker";
  }
  return {};
}

}  // namespace quillmark
