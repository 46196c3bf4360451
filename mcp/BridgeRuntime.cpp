#include "mcp/BridgeRuntime.h"

#include "mcp/AutomationAppLauncher.h"
#include "mcp/AutomationHostClient.h"
#include "platform/coding/Json.h"
#include "platform/coding/KeyedValue.h"
#include "platform/tasks/Clock.h"
#include "platform/tasks/Sleep.h"
#include "shared/automation/AutomationContract.h"
#include "shared/automation/AutomationFailure.h"
#include "shared/automation/AutomationRequest.h"
#include "shared/automation/AutomationResponse.h"
#include "shared/automation/AutomationValue.h"

#include <optional>
#include <utility>

namespace quillmark {
namespace {

// Retries after the launch wait 0.4 + 0.2 × n seconds, n from 0; the last
// attempt's failure is passed on.
constexpr int retriesAfterLaunch = 5;

// Counts one admitted call for as long as it runs, however it ends.
struct ActiveCall {
  explicit ActiveCall(int& active) : active(active) { active += 1; }
  ~ActiveCall() { active -= 1; }
  ActiveCall(const ActiveCall&) = delete;
  ActiveCall& operator=(const ActiveCall&) = delete;
  int& active;
};

// The application or the broker did not answer: starting the application may help.
bool unanswered(const AutomationFailure& failure) {
  return failure.code == "SOURCE_UNAVAILABLE" || failure.code == "CONNECTION_CLOSED";
}

AutomationFailure failure(const char* code, const char* message, Retryable retryable) {
  return AutomationFailure(code, message, Committed::no, retryable);
}

}  // namespace

BridgeRuntime::BridgeRuntime(AutomationHostClient& client, AutomationAppLauncher& launcher,
                             Uuid connectionID, Clock* clock)
    : m_client(client), m_launcher(launcher), m_connectionID(connectionID), m_clock(clock) {}

Task<AutomationResponse> BridgeRuntime::call(std::string name, KeyedValue arguments,
                                             CancellationToken token) {
  const bool recovery = name == "get_operation" || name == "cancel_operation";
  if (m_active >= (recovery ? recoveryCallLimit : ordinaryCallLimit))
    throw failure("DOCUMENT_BUSY",
                  "Too many assistant operations are in progress. Wait for a result before "
                  "retrying.",
                  Retryable::yes);
  const ActiveCall counted(m_active);

  // The limit is on the encoded text. The value is then taken from the tree
  // itself, which the JSON reader made: reading that text back would give
  // the same value, at the cost of two more copies of the message at once.
  {
    const std::size_t encoded = writeJson(arguments, JsonForm::standard).size();
    if (static_cast<std::int64_t>(encoded) > AutomationContract::maximumMessageBytes)
      throw failure("LIMIT_EXCEEDED", "Tool arguments exceed the local request limit.",
                    Retryable::no);
  }
  AutomationValue value = AutomationValue::fromKeyedValue(std::move(arguments));
  arguments = KeyedValue();

  m_launcher.locateInstallation();

  if (name == "perform_native_action") {
    const AutomationValue::Object* members = value.object();
    const AutomationValue* action = value["action"];
    if (members && action && action->string() && *action->string() == "resume_application") {
      if (members->size() != 1)
        throw failure("INVALID_ARGUMENT", "resume_application accepts only action.", Retryable::no);
      m_launcher.setLaunchStopped(false);
    }
  }

  const AutomationRequest request(m_connectionID, name, std::move(value), Uuid::random().string());
  try {
    co_return co_await m_client.perform(request, requestTimeout, token);
  } catch (const AutomationFailure& error) {
    if (!unanswered(error)) throw;
  }

  token.throwIfCancelled();
  if (m_launcher.launchStopped())
    throw failure("APP_STOPPED",
                  "Quillmark was intentionally quit. Explicitly request perform_native_action "
                  "resume_application to reopen it.",
                  Retryable::no);
  co_await m_launcher.openApp();

  Clock& clock = m_clock ? *m_clock : Clock::current();
  co_await sleepFor(clock, durationFromSeconds(0.2), token);
  for (int attempt = 0;; ++attempt) {
    try {
      co_return co_await m_client.perform(request, requestTimeout, token);
    } catch (const AutomationFailure& error) {
      if (!unanswered(error) || attempt + 1 == retriesAfterLaunch) throw;
    }
    co_await sleepFor(clock, durationFromSeconds(0.4 + 0.2 * attempt), token);
  }
}

}  // namespace quillmark
