#include "app/model/FreehandInkStyle.h"

#include <array>

namespace quillmark {

std::string_view title(FreehandInkStyle value) {
  switch (value) {
    case FreehandInkStyle::pen:
      return "Pen";
    case FreehandInkStyle::marker:
      return "Marker";
    case FreehandInkStyle::pencil:
      return "Pencil";
    case FreehandInkStyle::dashed:
      return "Dashed";
    case FreehandInkStyle::calligraphy:
      return "Calligraphy";
    case FreehandInkStyle::atomicGlow:
      return "Atomic Glow";
  }
  return {};
}

std::span<const FreehandInkStyle> freehandInkStylePickerOrder() {
  static constexpr std::array<FreehandInkStyle, 6> order{
      FreehandInkStyle::pen,         FreehandInkStyle::marker,     FreehandInkStyle::pencil,
      FreehandInkStyle::calligraphy, FreehandInkStyle::atomicGlow, FreehandInkStyle::dashed};
  return order;
}

}  // namespace quillmark
