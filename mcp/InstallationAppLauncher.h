#pragma once

// The helper's launcher over its installation: the installation is derived
// again from the running helper for every call, the stopped flag lives in the
// user-defaults suite shared with the application, and the application is
// started from its own bundle.

#include "mcp/AutomationAppLauncher.h"
#include "shared/automation/AutomationInstallation.h"
#include "shared/automation/AutomationInstallationLocation.h"
#include "shared/automation/LaunchStoppedStore.h"

#include <memory>

namespace quillmark {

// The flag in the user-defaults suite of its name; a suite that cannot be
// opened reads false and takes nothing.
class UserDefaultsLaunchStoppedStore final : public LaunchStoppedStore {
 public:
  bool readFlag(const std::string& suite, const std::string& key) override;
  void writeFlag(const std::string& suite, const std::string& key, bool value) override;
};

class InstallationAppLauncher final : public AutomationAppLauncher {
 public:
  explicit InstallationAppLauncher(const AutomationInstallation& installation,
                                   std::unique_ptr<LaunchStoppedStore> store = nullptr);

  void locateInstallation() override;
  bool launchStopped() override;
  void setLaunchStopped(bool stopped) override;
  // Starts this installation's own executable, in a session of its own, with
  // the one argument `--automation-server`. Started by path, it cannot be a
  // copy from another place; a copy that defers to one running elsewhere is
  // refused by the client's peer check on that copy's executable.
  Task<> openApp() override;

  // The installation as last located.
  const AutomationInstallation& installation() const { return m_current; }

 private:
  AutomationInstallationLocation m_location;
  AutomationInstallation m_current;
  std::unique_ptr<LaunchStoppedStore> m_store;
};

}  // namespace quillmark
