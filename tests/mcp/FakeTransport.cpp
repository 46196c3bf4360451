#include "tests/mcp/FakeTransport.h"

#include "platform/coding/Json.h"
#include "tests/mcp/McpTestSupport.h"

namespace quillmark::test {

Task<> FakeTransport::send(std::string message, CancellationToken) {
  sent.push_back(std::move(message));
  co_return;
}

std::vector<KeyedValue> FakeTransport::sentMessages() const {
  std::vector<KeyedValue> messages;
  for (const std::string& text : sent) messages.push_back(parseJson(text));
  return messages;
}

bool FakeTransport::waitForSent(std::size_t count) {
  return spinUntil([this, count] { return sent.size() >= count; });
}

}  // namespace quillmark::test
