#pragma once

// Cuts the helper's standard input into JSON-RPC messages at newline bytes and
// bounds the length of one message.

#include "shared/automation/AutomationContract.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillmark {

struct MCPMessageBuffer {
  // The newline is not counted.
  std::int64_t maximumBytes = AutomationContract::maximumMessageBytes;
  // The unfinished message: bytes received after the last newline.
  std::string pending;

  // The complete, non-empty messages that `bytes` finishes, in order, without
  // their newlines; nothing else is removed (a carriage return stays). Throws
  // AutomationFailure LIMIT_EXCEEDED as soon as a message outgrows the limit,
  // also before its newline has arrived; messages found in the same call are
  // then dropped.
  std::vector<std::string> append(std::string_view bytes);

  bool operator==(const MCPMessageBuffer&) const = default;
};

}  // namespace quillmark
