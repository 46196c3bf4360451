#pragma once

// The MCP helper's side of the transport, used once per tool call: it asks the
// broker's helper service for the application's endpoint, connects to that
// endpoint, sends one request with perform:reply: and returns the checked
// response. Every wait is bounded by a timer, every connection is closed when
// the operation ends, and nothing is kept between calls, so a restarted
// application is found on the next call.
//
// Each peer must run as our user and run the executable the installation
// expects for it (the broker, then the application). Call from the main
// thread; the socket callbacks only report into a one-shot result.

#include "platform/tasks/CancellationToken.h"
#include "platform/tasks/Task.h"
#include "shared/automation/AutomationEndpointHandle.h"
#include "shared/automation/AutomationInstallation.h"
#include "shared/automation/AutomationRequest.h"
#include "shared/automation/AutomationResponse.h"

namespace quillmark {

class AutomationXPCClient {
 public:
  AutomationXPCClient() = delete;

  // Seconds a call's lookup may take, independent of the call's own limit.
  static constexpr double lookupTimeout = 10;

  // lookup(_:timeout:): the application's endpoint. Throws AutomationFailure
  // (CONNECTION_CLOSED, INCOMPATIBLE_VERSION, SOURCE_UNAVAILABLE with the
  // broker's text, TIMEOUT) or CancellationError when `token` is cancelled.
  // A timeout of 0.1 s or less waits 0.1 s.
  static Task<AutomationEndpointHandle> lookup(AutomationInstallation installation,
                                               double timeoutSeconds, CancellationToken token);

  // call(_:installation:timeout:): looks the application up (at most
  // lookupTimeout seconds), sends `request` and returns the application's
  // response once its version and id match, also when it carries an error.
  // Throws AutomationFailure (those of lookup, LIMIT_EXCEEDED,
  // REQUEST_INTERRUPTED, INCOMPATIBLE_VERSION, TIMEOUT), DecodingError for a
  // response that does not decode, or CancellationError: cancelling `token`
  // while the request is out first sends cancel: with the request's id.
  static Task<AutomationResponse> call(AutomationRequest request,
                                       AutomationInstallation installation, double timeoutSeconds,
                                       CancellationToken token);
};

}  // namespace quillmark
