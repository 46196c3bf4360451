#pragma once

// A 16-byte universally unique identifier. Its text is the canonical
// 8-4-4-4-12 hexadecimal form, always written in upper case; reading accepts
// either letter case but nothing else. Ordering by bytes is the same as
// ordering by the upper-case text.

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillmark {

class Uuid {
 public:
  using Bytes = std::array<std::uint8_t, 16>;

  // The nil identifier (all zero).
  Uuid() = default;
  explicit Uuid(const Bytes& bytes) : m_bytes(bytes) {}

  // A random (version 4) identifier from the system's secure generator.
  static Uuid random();
  // Exactly 36 characters: hexadecimal digits in groups of 8-4-4-4-12 joined
  // by hyphens; nullopt for anything else (no braces, no "urn:uuid:", no
  // surrounding whitespace).
  static std::optional<Uuid> parse(std::string_view text);

  const Bytes& bytes() const { return m_bytes; }
  // Upper case, e.g. "1A2B3C4D-0000-4000-8000-00000000000F".
  std::string string() const;

  bool operator==(const Uuid&) const = default;
  auto operator<=>(const Uuid&) const = default;

 private:
  Bytes m_bytes{};
};

}  // namespace quillmark

template <>
struct std::hash<quillmark::Uuid> {
  std::size_t operator()(const quillmark::Uuid& uuid) const noexcept;
};
