#pragma once

#include <cstdint>
#include <string_view>

namespace quillmark::AutomationCatalog {

// Whether UTF-8 text holds more than `limit` user-perceived characters
// (extended grapheme clusters), the unit in which assistants' text limits
// are counted.
bool exceedsCharacters(std::string_view text, std::int64_t limit);

}  // namespace quillmark::AutomationCatalog
