#include "app/model/WatermarkPlacement.h"

#include <array>

namespace quillmark {

std::string_view title(WatermarkPlacement placement) {
  static constexpr std::array<std::string_view, 9> titles{
      "Top left",     "Top center",  "Top right",     "Center left",  "Center",
      "Center right", "Bottom left", "Bottom center", "Bottom right",
  };
  return titles[static_cast<std::size_t>(rawValue(placement))];
}

}  // namespace quillmark
