#pragma once

// An in-memory transport for the server's tests: the test offers incoming
// messages and reads what the server sent, parsed.

#include "mcp/MCPMessageStream.h"
#include "mcp/MCPTransport.h"
#include "platform/coding/KeyedValue.h"

#include <string>
#include <vector>

namespace quillmark::test {

class FakeTransport final : public MCPTransport {
 public:
  void connect() override { connected = true; }
  void disconnect() override { stream.finish(); }
  Task<> send(std::string message, CancellationToken) override;
  MCPMessageStream& receive() override { return stream; }

  void deliver(const std::string& message) { stream.offer(message); }
  // The sent messages parsed, in the order sent.
  std::vector<KeyedValue> sentMessages() const;
  // Runs the loop until `count` messages were sent.
  bool waitForSent(std::size_t count);

  MCPMessageStream stream;
  std::vector<std::string> sent;
  bool connected = false;
};

}  // namespace quillmark::test
