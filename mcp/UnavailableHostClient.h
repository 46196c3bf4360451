#pragma once

// The host client the helper runs with while it has no way to reach the
// application: every call fails, and the tool result reports the fallback
// CONNECTION_FAILED failure.

#include "mcp/AutomationHostClient.h"

namespace quillmark {

class UnavailableHostClient final : public AutomationHostClient {
 public:
  Task<AutomationResponse> perform(AutomationRequest request, double timeoutSeconds,
                                   CancellationToken token) override;
};

}  // namespace quillmark
