#pragma once

// How the MCP helper reaches the application: one request sent to the
// application's request endpoint, found through the broker, and its response.

#include "platform/tasks/CancellationToken.h"
#include "platform/tasks/Task.h"

namespace quillmark {

struct AutomationRequest;
struct AutomationResponse;

class AutomationHostClient {
 public:
  virtual ~AutomationHostClient() = default;

  // Sends `request` and returns the application's response once its version
  // and id were checked; throws AutomationFailure (SOURCE_UNAVAILABLE or
  // CONNECTION_CLOSED when the application or the broker does not answer,
  // TIMEOUT after `timeoutSeconds`, and the client's other failures). When
  // `token` is cancelled the client asks the application to cancel the
  // request and ends with CancellationError.
  virtual Task<AutomationResponse> perform(AutomationRequest request, double timeoutSeconds,
                                           CancellationToken token) = 0;
};

}  // namespace quillmark
