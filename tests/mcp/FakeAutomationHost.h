#pragma once

// Stand-ins for the application and the installation in the bridge's tests:
// each request waits for the test's answer, or a script answers it at once.

#include "mcp/AutomationAppLauncher.h"
#include "mcp/AutomationHostClient.h"
#include "platform/tasks/Clock.h"
#include "platform/tasks/Completion.h"
#include "shared/automation/AutomationFailure.h"
#include "shared/automation/AutomationRequest.h"
#include "shared/automation/AutomationResponse.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quillmark::test {

class FakeHostClient final : public AutomationHostClient {
 public:
  struct Attempt {
    AutomationRequest request;
    double timeoutSeconds;
    CancellationToken token;
    Clock::TimePoint sentAt;
    Completion<AutomationResponse> answer;
  };

  Task<AutomationResponse> perform(AutomationRequest request, double timeoutSeconds,
                                   CancellationToken token) override;

  // Called for each attempt as it is sent; may answer it at once.
  std::function<void(Attempt&)> script;
  std::vector<std::shared_ptr<Attempt>> attempts;
};

class FakeLauncher final : public AutomationAppLauncher {
 public:
  void locateInstallation() override {
    if (locateFailure) throw *locateFailure;
  }
  bool launchStopped() override { return stopped; }
  void setLaunchStopped(bool value) override {
    stopped = value;
    flagWrites += 1;
  }
  Task<> openApp() override;

  std::optional<AutomationFailure> locateFailure;
  std::optional<AutomationFailure> openFailure;
  bool stopped = false;
  int flagWrites = 0;
  std::vector<Clock::TimePoint> launches;
};

AutomationFailure failureWithCode(const char* code);

}  // namespace quillmark::test
