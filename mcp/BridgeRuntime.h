#pragma once

// Turns one MCP tool call into one AutomationRequest for the application and
// returns its response. It bounds the calls in flight and the size of the
// arguments, lifts the user's "stopped" flag for a bare `resume_application`,
// and, when the application does not answer, starts it once and retries on a
// fixed schedule. Main thread.

#include "platform/coding/Uuid.h"
#include "platform/tasks/CancellationToken.h"
#include "platform/tasks/Task.h"

#include <string>

namespace quillmark {

class AutomationAppLauncher;
class AutomationHostClient;
class Clock;
class KeyedValue;
struct AutomationResponse;

class BridgeRuntime {
 public:
  // The most calls in flight once an ordinary call is admitted...
  static constexpr int ordinaryCallLimit = 4;
  // ...and once get_operation or cancel_operation is: recovering a lost
  // result must stay possible while ordinary calls wait.
  static constexpr int recoveryCallLimit = 8;
  static constexpr double requestTimeout = 60;

  // `clock` times the waits between attempts; the current clock when absent.
  BridgeRuntime(AutomationHostClient& client, AutomationAppLauncher& launcher, Uuid connectionID,
                Clock* clock = nullptr);

  // `arguments` is the call's argument object (empty when the call had none);
  // the caller has checked that `name` is one of the tools. Returns the
  // application's response, whether or not it carries a failure; throws
  // AutomationFailure (DOCUMENT_BUSY, LIMIT_EXCEEDED, INVALID_ARGUMENT,
  // APP_STOPPED and those of the client and the launcher), CancellationError,
  // or another error of the JSON coding.
  Task<AutomationResponse> call(std::string name, KeyedValue arguments, CancellationToken token);

  const Uuid& connectionID() const { return m_connectionID; }
  // Calls that passed the busy check and have not finished.
  int active() const { return m_active; }

 private:
  AutomationHostClient& m_client;
  AutomationAppLauncher& m_launcher;
  Uuid m_connectionID;
  Clock* m_clock;
  int m_active = 0;
};

}  // namespace quillmark
