#pragma once

#include <span>
#include <string_view>

namespace quillmark {

// One system symbol name and the vendored icon that stands in for it.
struct SymbolEntry {
  std::string_view name;  // the symbol name, e.g. "info.circle.fill"
  std::string_view file;  // the SVG in the Symbols folder, e.g. "info-circle-filled.svg"
};

// The whole symbol table, in a fixed order.
std::span<const SymbolEntry> symbolTable();

}  // namespace quillmark
