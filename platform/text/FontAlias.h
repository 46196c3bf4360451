#pragma once

#include <optional>
#include <span>
#include <string_view>

class QString;

namespace quillmark {

// A font name that Debian does not carry, and the installed or bundled family
// that stands in for it. `name` is matched without regard to case against a
// whole requested name, or against the part of a PostScript name before its
// "-" (so "Georgia" also answers "Georgia-BoldItalic", taking weight and slant
// from the suffix).
struct FontAlias {
  std::string_view name;
  std::string_view family;
  int weight = 0;       // fixed OpenType weight; 0 takes it from the name's suffix
  bool italic = false;  // fixed slant, used with a fixed weight
};

// The face an alias asks for: a family and the weight and slant wanted in it.
struct FontAliasTarget {
  std::string_view family;
  int weight = 400;
  bool italic = false;

  bool operator==(const FontAliasTarget&) const = default;
};

// The whole alias table, in lookup order.
std::span<const FontAlias> fontAliases();

// The target for a requested name, or none when no alias covers it. A suffix
// the parser does not know (e.g. "-Condensed") matches nothing.
std::optional<FontAliasTarget> fontAliasTarget(const QString& name);

// AppKit's names of the system fonts; the alias table maps them.
inline constexpr std::string_view systemFontName = ".AppleSystemUIFont";
inline constexpr std::string_view monospacedSystemFontName = ".AppleSystemUIFontMonospaced";

}  // namespace quillmark
