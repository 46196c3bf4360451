#pragma once

// The transport the helper's MCP server runs on: the stdio pump plus a bound
// on the outgoing queue. Connected at most once. Used on the main thread,
// which serialises its counters; up to 8 sends may be in progress at once.

#include "mcp/MCPTransport.h"
#include "mcp/StdioPump.h"
#include "platform/log/Logger.h"

#include <cstdint>
#include <memory>

namespace quillmark {

class BoundedStdioTransport final : public MCPTransport {
 public:
  static constexpr int maximumQueuedMessages = 8;
  static constexpr std::int64_t maximumQueuedBytes = 67'108'864;

  explicit BoundedStdioTransport(StdioPump::Options options = {});
  ~BoundedStdioTransport() override;

  // Throws AutomationFailure CONNECTION_CLOSED "Create a new MCP connection
  // after disconnecting." when connected before, and what the pump's start
  // throws.
  void connect() override;
  // Stops the pump; the incoming stream ends normally.
  void disconnect() override;
  // Throws AutomationFailure LIMIT_EXCEEDED "The MCP output queue exceeded its
  // limit." and stops the pump for a message over 33,554,432 bytes, a 9th
  // send in progress or more than 67,108,864 bytes in progress; otherwise
  // what the write throws.
  Task<> send(std::string message, CancellationToken token) override;
  MCPMessageStream& receive() override;

  // The logger given to the server; the transport itself writes nothing to it.
  const Logger& logger() const { return m_logger; }

  int queued() const { return m_queued; }
  std::int64_t queuedBytes() const { return m_queuedBytes; }

 private:
  Logger m_logger;
  std::shared_ptr<MCPMessageStream> m_stream;
  std::shared_ptr<StdioPump> m_pump;
  bool m_started = false;
  int m_queued = 0;
  std::int64_t m_queuedBytes = 0;
};

}  // namespace quillmark
