#include "shared/automation/AutomationAppSession.h"

#include "platform/base/HeapRelease.h"
#include "platform/coding/Json.h"
#include "platform/tasks/Background.h"
#include "shared/automation/AutomationContract.h"

#include <exception>
#include <utility>
#include <vector>

namespace quillmark {

namespace {

// A request this large leaves a tree of many small blocks behind once it is
// read, which the allocator keeps unless asked to give the pages back.
constexpr std::size_t largeRequestBytes = std::size_t(1) << 20;

AutomationResponse failed(std::string id, const char* code, const char* message,
                          Committed committed = Committed::no) {
  return AutomationResponse(std::move(id), std::nullopt, {},
                            AutomationFailure(code, message, committed, Retryable::no));
}

}  // namespace

std::shared_ptr<AutomationAppSession> AutomationAppSession::create(
    AutomationRequestHandler handler) {
  return std::make_shared<AutomationAppSession>(Passkey{}, std::move(handler));
}

AutomationAppSession::AutomationAppSession(Passkey, AutomationRequestHandler handler)
    : m_handler(std::move(handler)) {}

void AutomationAppSession::perform(std::string_view requestBytes, Reply reply) {
  if (requestBytes.size() > static_cast<std::size_t>(AutomationContract::maximumMessageBytes)) {
    respond(failed({}, "LIMIT_EXCEEDED", "The request exceeds the connection limit."), reply);
    return;
  }
  if (overloaded()) {
    // Decoding would hold one more copy of a message that is refused anyway;
    // its id comes first and is all the answer needs.
    std::string id = jsonStringAt(requestBytes, {"id"}).value_or(std::string());
    if (id.size() > maximumRequestIdBytes) id.clear();
    respond(failed(std::move(id), "ACCESS_DENIED", "Invalid or overloaded assistant request."),
            reply);
    return;
  }
  const bool large = requestBytes.size() >= largeRequestBytes;
  std::optional<AutomationRequest> decoded;
  try {
    decoded.emplace(AutomationRequest::fromJson(requestBytes));
  } catch (const std::exception&) {
  }
  if (large) HeapRelease::returnFreePages();
  if (!decoded || decoded->id.empty() || decoded->id.size() > maximumRequestIdBytes) {
    respond(failed({}, "INVALID_REQUEST", "The request is malformed."), reply);
    return;
  }
  AutomationRequest request = std::move(*decoded);

  std::unique_lock lock(m_lock);
  if (m_closed || m_tasks.size() >= maximumRequestsInFlight || m_tasks.contains(request.id) ||
      (m_sessionID && *m_sessionID != request.connectionID)) {
    lock.unlock();
    respond(failed(request.id, "ACCESS_DENIED", "Invalid or overloaded assistant request."), reply);
    return;
  }
  m_sessionID = request.connectionID;
  const std::string requestID = request.id;
  // Registered before the lock is released, so the task's removal of itself
  // can never come first.
  m_tasks.emplace(requestID, startTask([session = weak_from_this(), request = std::move(request),
                                        reply = std::move(reply),
                                        large](CancellationToken token) mutable -> Task<> {
                    auto self = session.lock();
                    if (!self) co_return;
                    std::optional<AutomationResponse> answer;
                    // The handler takes the request itself; only its id is needed here.
                    const std::string id = request.id;
                    if (request.version == AutomationContract::version) {
                      try {
                        answer.emplace(co_await self->m_handler(std::move(request), token));
                      } catch (const AutomationFailure& failure) {
                        answer.emplace(id, std::nullopt, std::vector<AutomationImage>{}, failure);
                      } catch (...) {
                        // The handler promises an answer; should it break that
                        // promise the helper still gets one, rather than
                        // waiting out its limit.
                        answer.emplace(failed(id, "REQUEST_INTERRUPTED",
                                              "The request ended unexpectedly. Recover the "
                                              "operation before retrying."));
                      }
                    } else {
                      answer.emplace(failed(id, "INCOMPATIBLE_VERSION",
                                            "Update Quillmark and its bundled helper together."));
                    }
                    // Encoding a large response and writing it to the socket
                    // stay off the main thread.
                    co_await runInBackground(
                        [&answer, &reply] { AutomationAppSession::respond(*answer, reply); });
                    self->finished(id, token);
                    if (large) {
                      // The handler has dropped the request's tree by now.
                      answer.reset();
                      HeapRelease::returnFreePages();
                    }
                  }));
}

bool AutomationAppSession::overloaded() const {
  std::lock_guard lock(m_lock);
  return m_closed || m_tasks.size() >= maximumRequestsInFlight;
}

void AutomationAppSession::finished(const std::string& requestID, const CancellationToken& token) {
  std::lock_guard lock(m_lock);
  auto found = m_tasks.find(requestID);
  if (found != m_tasks.end() && found->second.token() == token) m_tasks.erase(found);
}

void AutomationAppSession::cancel(std::string_view requestID) {
  TaskHandle<> task;
  {
    std::lock_guard lock(m_lock);
    auto found = m_tasks.find(requestID);
    if (found == m_tasks.end()) return;
    task = found->second;
  }
  task.cancel();
}

void AutomationAppSession::close() {
  std::map<std::string, TaskHandle<>, std::less<>> tasks;
  {
    std::lock_guard lock(m_lock);
    m_closed = true;
    tasks.swap(m_tasks);
  }
  for (auto& [requestID, task] : tasks) task.cancel();
}

void AutomationAppSession::respond(const AutomationResponse& response, const Reply& reply) {
  std::optional<std::string> bytes;
  try {
    bytes = response.json();
  } catch (const std::exception&) {
  }
  if (!bytes || bytes->size() > static_cast<std::size_t>(AutomationContract::maximumMessageBytes)) {
    bool committed = false;
    if (response.result) {
      if (const AutomationValue* value = (*response.result)["committed"]) {
        committed = value->boolean().value_or(false);
      }
    }
    try {
      bytes = failed(response.id, "LIMIT_EXCEEDED",
                     "The response is too large. Request a smaller preview.",
                     committed ? Committed::yes : Committed::no)
                  .json();
    } catch (const std::exception&) {
      return;
    }
  }
  reply(std::move(*bytes));
}

}  // namespace quillmark
