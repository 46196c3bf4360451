#include "tests/mcp/FakeTransport.h"

#include "mcp/MCPBatchElements.h"
#include "platform/coding/Json.h"
#include "tests/mcp/McpTestSupport.h"

#include <algorithm>
#include <utility>

namespace quillmark::test {

Task<> FakeTransport::send(std::string message, CancellationToken) {
  mostSendsInProgress = std::max(mostSendsInProgress, ++sendsInProgress);
  if (holdSends) {
    const Completion<> released;
    heldSends.push_back(released);
    co_await released.wait();
  }
  sent.push_back(std::move(message));
  --sendsInProgress;
}

void FakeTransport::releaseSends() {
  holdSends = false;
  for (const Completion<>& held : std::exchange(heldSends, {})) held.succeed();
}

void FakeTransport::deliverLine(const std::string& line) {
  if (!MCPBatchElements::isBatch(line)) {
    deliver(line);
    return;
  }
  MCPBatchElements elements(line);
  while (std::optional<MCPMessage> element = elements.next()) {
    spinUntil([this] { return stream.waitingCount() < MCPMessageStream::capacity; });
    stream.offer(std::move(*element));
  }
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
