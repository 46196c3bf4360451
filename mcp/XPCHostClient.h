#pragma once

// The host client the helper runs with: each call goes through the broker to
// the application's request endpoint, over the installation current at that
// moment, so that a moved application is still the one reached.

#include "mcp/AutomationHostClient.h"

#include <functional>

namespace quillmark {

class AutomationInstallation;

class XPCHostClient final : public AutomationHostClient {
 public:
  using InstallationSource = std::function<AutomationInstallation()>;

  explicit XPCHostClient(InstallationSource installation);

  Task<AutomationResponse> perform(AutomationRequest request, double timeoutSeconds,
                                   CancellationToken token) override;

 private:
  InstallationSource m_installation;
};

}  // namespace quillmark
