#include "mcp/BoundedStdioTransport.h"

#include "mcp/MCPMessageStream.h"
#include "shared/automation/AutomationContract.h"
#include "shared/automation/AutomationFailure.h"

#include <utility>

namespace quillmark {
namespace {

// Lowers the counters of one send however it ends.
struct QueuedSend {
  int& queued;
  std::int64_t& queuedBytes;
  std::int64_t bytes;

  QueuedSend(int& queued, std::int64_t& queuedBytes, std::int64_t bytes)
      : queued(queued), queuedBytes(queuedBytes), bytes(bytes) {
    queued += 1;
    queuedBytes += bytes;
  }
  ~QueuedSend() {
    queued -= 1;
    queuedBytes -= bytes;
  }
  QueuedSend(const QueuedSend&) = delete;
  QueuedSend& operator=(const QueuedSend&) = delete;
};

}  // namespace

BoundedStdioTransport::BoundedStdioTransport(StdioPump::Options options)
    : m_logger("MCP"),
      m_stream(std::make_shared<MCPMessageStream>()),
      m_pump(std::make_shared<StdioPump>(m_stream, options)) {}

BoundedStdioTransport::~BoundedStdioTransport() = default;

void BoundedStdioTransport::connect() {
  if (m_started)
    throw AutomationFailure("CONNECTION_CLOSED", "Create a new MCP connection after disconnecting.",
                            Committed::no, Retryable::no);
  m_started = true;
  m_pump->start();
}

void BoundedStdioTransport::disconnect() {
  m_pump->stop();
}

Task<> BoundedStdioTransport::send(std::string message, CancellationToken token) {
  const auto bytes = static_cast<std::int64_t>(message.size());
  if (bytes > AutomationContract::maximumMessageBytes || m_queued >= maximumQueuedMessages ||
      m_queuedBytes + bytes > maximumQueuedBytes) {
    AutomationFailure failure("LIMIT_EXCEEDED", "The MCP output queue exceeded its limit.",
                              Committed::no, Retryable::no);
    m_pump->stop(std::make_exception_ptr(failure));
    throw failure;
  }
  const QueuedSend counted(m_queued, m_queuedBytes, bytes);
  std::shared_ptr<StdioPump> pump = m_pump;
  // A send that its caller gave up on ends the connection: half a message
  // can never be taken back from the pipe.
  const CancellationRegistration onCancel = token.onCancel([pump] { pump->stop(); });
  co_await pump->write(std::move(message));
}

MCPMessageStream& BoundedStdioTransport::receive() {
  return *m_stream;
}

}  // namespace quillmark
