#include "mcp/XPCHostClient.h"

#include "shared/automation/AutomationInstallation.h"
#include "shared/automation/AutomationRequest.h"
#include "shared/automation/AutomationResponse.h"
#include "shared/automation/AutomationXPCClient.h"

#include <utility>

namespace quillmark {

XPCHostClient::XPCHostClient(InstallationSource installation)
    : m_installation(std::move(installation)) {}

Task<AutomationResponse> XPCHostClient::perform(AutomationRequest request, double timeoutSeconds,
                                                CancellationToken token) {
  // Named before the await: temporaries inside it are not safe with GCC 12.
  AutomationInstallation installation = m_installation();
  AutomationResponse response = co_await AutomationXPCClient::call(
      std::move(request), std::move(installation), timeoutSeconds, std::move(token));
  co_return response;
}

}  // namespace quillmark
