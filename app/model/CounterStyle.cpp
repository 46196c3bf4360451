#include "app/model/CounterStyle.h"

#include <array>

namespace quillmark::CounterStyle {

std::span<const Ink> backgroundChoices() {
  static constexpr std::array<Ink, 8> choices{
      lightGray,
      Ink::clear,
      Ink::white,
      inkFromBytes(255, 214, 10),
      inkFromBytes(255, 45, 146),
      inkFromBytes(10, 108, 255),
      inkFromBytes(48, 209, 88),
      inkFromBytes(28, 28, 30),
  };
  return choices;
}

std::span<const Ink> foregroundChoices() {
  static constexpr std::array<Ink, 7> choices{
      inkFromBytes(10, 108, 255), inkFromBytes(255, 59, 48), inkFromBytes(255, 149, 0),
      inkFromBytes(48, 209, 88),  inkFromBytes(94, 92, 230), inkFromBytes(28, 28, 30),
      inkFromBytes(255, 45, 146),
  };
  return choices;
}

}  // namespace quillmark::CounterStyle
