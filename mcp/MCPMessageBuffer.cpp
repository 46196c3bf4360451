#include "mcp/MCPMessageBuffer.h"

#include "shared/automation/AutomationFailure.h"

#include <cstring>

namespace quillmark {
namespace {

AutomationFailure messageTooLong() {
  return AutomationFailure("LIMIT_EXCEEDED", "MCP input exceeds the message limit.", Committed::no,
                           Retryable::no);
}

}  // namespace

std::vector<std::string> MCPMessageBuffer::append(std::string_view bytes) {
  std::vector<std::string> messages;
  std::size_t cursor = 0;
  while (true) {
    const std::size_t rest = bytes.size() - cursor;
    const void* found = rest == 0 ? nullptr : std::memchr(bytes.data() + cursor, '\n', rest);
    const std::size_t length =
        found ? static_cast<std::size_t>(static_cast<const char*>(found) - (bytes.data() + cursor))
              : rest;
    if (static_cast<std::int64_t>(pending.size() + length) > maximumBytes) throw messageTooLong();
    pending.append(bytes.data() + cursor, length);
    if (!found) return messages;
    if (!pending.empty()) {
      messages.push_back(std::move(pending));
      pending.clear();
    }
    cursor += length + 1;
  }
}

}  // namespace quillmark
