#include "mcp/UnavailableHostClient.h"

#include "shared/automation/AutomationRequest.h"
#include "shared/automation/AutomationResponse.h"

#include <stdexcept>

namespace quillmark {

Task<AutomationResponse> UnavailableHostClient::perform(AutomationRequest, double,
                                                        CancellationToken) {
  throw std::runtime_error("no client for the assistant service is available");
  co_return AutomationResponse(std::string());
}

}  // namespace quillmark
