// The helper's standard input cut into messages: the input arrives in chunks
// whose sizes the first bytes choose. Every message is non-empty, holds no
// newline and keeps to the limit; the concatenation of what was cut off and
// what waits equals the input without its newlines.

#include "mcp/MCPMessageBuffer.h"
#include "shared/automation/AutomationFailure.h"
#include "tests/fuzz/FuzzSupport.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillmark;
  if (size < 2) return 0;
  MCPMessageBuffer buffer;
  buffer.maximumBytes = 1 + data[0] % 200;
  const std::size_t chunk = 1 + data[1] % 64;
  const std::string_view input(reinterpret_cast<const char*>(data) + 2, size - 2);
  std::string seen;
  for (std::size_t at = 0; at < input.size(); at += chunk) {
    std::vector<std::string> messages;
    try {
      messages = buffer.append(input.substr(at, chunk));
    } catch (const AutomationFailure&) {
      return 0;
    }
    for (const std::string& message : messages) {
      fuzz::check(!message.empty(), "an empty message");
      fuzz::check(message.find('\n') == std::string::npos, "a message holds a newline");
      fuzz::check(static_cast<std::int64_t>(message.size()) <= buffer.maximumBytes,
                  "a message over the limit");
      seen += message;
    }
  }
  std::string expected(input);
  expected.erase(std::remove(expected.begin(), expected.end(), '\n'), expected.end());
  fuzz::check(seen + buffer.pending == expected, "bytes were lost or added");
  return 0;
}
