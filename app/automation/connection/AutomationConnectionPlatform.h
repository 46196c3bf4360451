#pragma once

// The real services of the connection controller: the installation around
// the running program, the systemd launch agent, the application's request
// listener and the registration over the broker's host socket.

#include "app/automation/connection/AutomationConnectionServices.h"
#include "app/automation/connection/SystemdLaunchAgent.h"

#include <sys/types.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace quillmark {

struct AutomationConnectionPlatformOptions {
  bool websiteEdition = false;
  // Standard: systemdUserUnitFolder(), userManagerAvailable() and runCommand.
  std::optional<std::filesystem::path> unitFolder;
  std::optional<bool> userManager;
  CommandRunner runner;
};

// The launch-stopped flag in its user-defaults suite, which the MCP helper
// reads too.
std::unique_ptr<LaunchStoppedStore> defaultsLaunchStoppedStore();

class AutomationConnectionPlatform final : public AutomationConnectionServices {
 public:
  explicit AutomationConnectionPlatform(AutomationConnectionPlatformOptions options = {});
  ~AutomationConnectionPlatform() override;

  Expected<AutomationInstallation, AutomationFailure> installation() override;
  void checkComponent(const std::filesystem::path& bundle) override;
  std::unique_ptr<LaunchAgent> launchAgent(const AutomationInstallation& installation) override;
  std::vector<std::string> arguments() override;
  LaunchStoppedStore& launchStoppedStore() override;
  Expected<std::shared_ptr<ConnectionListener>, std::string> openListener(
      const AutomationInstallation& installation, AutomationRequestHandler handler) override;
  std::unique_ptr<HostRegistration> openRegistration(const AutomationInstallation& installation,
                                                     const std::filesystem::path& endpoint,
                                                     std::int64_t version,
                                                     HostRegistrationEvents events) override;
  std::optional<std::string> appVersion() override;
  bool isWebsiteEdition() override { return m_options.websiteEdition; }
  std::string operatingSystemVersion() override;

 private:
  // Starts this installation's broker in a session of its own unless the one
  // started before still runs; true when one runs.
  bool startBrokerOnce(const AutomationInstallation& installation);

  AutomationConnectionPlatformOptions m_options;
  std::unique_ptr<LaunchStoppedStore> m_launchStopped;
  pid_t m_startedBroker = 0;
};

}  // namespace quillmark
