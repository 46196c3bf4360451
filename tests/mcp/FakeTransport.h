#pragma once

// An in-memory transport for the server's tests: the test offers incoming
// messages and reads what the server sent, parsed.

#include "mcp/MCPMessageStream.h"
#include "mcp/MCPTransport.h"
#include "platform/coding/KeyedValue.h"
#include "platform/tasks/Completion.h"

#include <string>
#include <vector>

namespace quillmark::test {

class FakeTransport final : public MCPTransport {
 public:
  void connect() override { connected = true; }
  void disconnect() override { stream.finish(); }
  Task<> send(std::string message, CancellationToken) override;
  MCPMessageStream& receive() override { return stream; }

  void deliver(const std::string& message) { stream.offer(MCPMessage{message, std::nullopt}); }
  // A line as the pump delivers it: a batch element by element, waiting for
  // the server to take each one.
  void deliverLine(const std::string& line);
  // The sent messages parsed, in the order sent.
  std::vector<KeyedValue> sentMessages() const;
  // Runs the loop until `count` messages were sent.
  bool waitForSent(std::size_t count);

  // Sends wait until released while `holdSends` is set.
  void releaseSends();

  MCPMessageStream stream;
  std::vector<std::string> sent;
  bool connected = false;
  bool holdSends = false;
  int sendsInProgress = 0;
  int mostSendsInProgress = 0;
  std::vector<Completion<>> heldSends;
};

}  // namespace quillmark::test
