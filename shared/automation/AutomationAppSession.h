#pragma once

// The application's side of one MCP helper connection: reads each request,
// holds the per-connection limits (8 requests in flight, unique request ids,
// one connection id for the connection's life), serves each request in a task
// of its own, and sends exactly one response back, replacing one too large to
// send.

#include "platform/coding/Uuid.h"
#include "platform/tasks/Task.h"
#include "shared/automation/AutomationRequestHandler.h"

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace quillmark {

class AutomationAppSession : public std::enable_shared_from_this<AutomationAppSession> {
  struct Passkey {};

 public:
  static constexpr std::size_t maximumRequestsInFlight = 8;
  static constexpr std::size_t maximumRequestIdBytes = 128;

  // Receives the bytes of one encoded AutomationResponse; callable from any thread.
  using Reply = std::function<void(std::string responseBytes)>;

  static std::shared_ptr<AutomationAppSession> create(AutomationRequestHandler handler);
  AutomationAppSession(Passkey, AutomationRequestHandler handler);
  AutomationAppSession(const AutomationAppSession&) = delete;
  AutomationAppSession& operator=(const AutomationAppSession&) = delete;

  // perform:reply:. Refusals are answered at once on this thread; an admitted
  // request starts a task on the main thread and returns without waiting. The
  // reply runs exactly once, except when the session is gone before its task
  // starts or not even the replacement response can be encoded.
  void perform(std::string_view requestBytes, Reply reply);
  // cancel:. Cancels the task serving `requestID`; an id not in flight is ignored.
  void cancel(std::string_view requestID);
  // Refuses every later request and cancels the tasks in flight, which still
  // answer. Closing twice is harmless.
  void close();

 private:
  static void respond(const AutomationResponse& response, const Reply& reply);
  void finished(const std::string& requestID, const CancellationToken& token);
  // Closed, or as many requests running as the session takes.
  bool overloaded() const;

  const AutomationRequestHandler m_handler;
  mutable std::mutex m_lock;
  std::map<std::string, TaskHandle<>, std::less<>> m_tasks;
  std::optional<Uuid> m_sessionID;
  bool m_closed = false;
};

}  // namespace quillmark
