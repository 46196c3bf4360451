#pragma once

// The common form of the model's enumerations: integer raw values that run
// without gaps from `EnumerationRange<E>::first`, `count` cases in declaration
// order, encoded as the raw integer. Each enumeration header specialises
// `EnumerationRange` once.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>

namespace quillmark {

template <typename E>
struct EnumerationRange;  // { static constexpr int first; static constexpr int count; }

template <typename E>
constexpr int rawValue(E value) {
  return static_cast<int>(value);
}

template <typename E>
constexpr bool isRawValue(std::int64_t raw) {
  return raw >= EnumerationRange<E>::first &&
         raw < std::int64_t{EnumerationRange<E>::first} + EnumerationRange<E>::count;
}

// The case for a raw value, or none outside the range.
template <typename E>
constexpr std::optional<E> fromRawValue(std::int64_t raw) {
  if (!isRawValue<E>(raw)) return std::nullopt;
  return static_cast<E>(raw);
}

// Every case in declaration (raw) order.
template <typename E>
std::span<const E> allCases() {
  static constexpr auto cases = []<std::size_t... I>(std::index_sequence<I...>) {
    return std::array<E, sizeof...(I)>{static_cast<E>(EnumerationRange<E>::first + int(I))...};
  }
  (std::make_index_sequence<EnumerationRange<E>::count>{});
  return cases;
}

}  // namespace quillmark
