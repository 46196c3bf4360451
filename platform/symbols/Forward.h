#pragma once

namespace quillmark {

struct SymbolEntry;
class SymbolRegistry;

}  // namespace quillmark
