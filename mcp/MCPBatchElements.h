#pragma once

// The elements of a JSON-RPC batch, read off its line one at a time, so that
// a batch of many small elements never exists as many strings at once and
// each element can wait its turn in the incoming stream.

#include "mcp/MCPMessage.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quillmark {

class MCPBatchElements {
 public:
  // True when `line` is well-formed JSON whose value is an array with at
  // least one element. An empty array or a malformed line is no batch: it
  // goes on as a message of its own and is refused as one.
  static bool isBatch(std::string_view line);

  // `line` must be a batch.
  explicit MCPBatchElements(std::string line);

  // The next element, its text exactly as it stands in the line, marked as
  // the first and the last where it is; nullopt after the last.
  std::optional<MCPMessage> next();

 private:
  std::string m_line;
  std::size_t m_cursor = 0;
  bool m_started = false;
  bool m_atEnd = false;
};

}  // namespace quillmark
