#pragma once

// Where the application and its two helpers are installed and how each is
// recognised: derived from one application bundle and the information
// property list of the component's own bundle. Code signatures do not exist
// here; a peer is recognised by its user and the executable file it runs
// (matchesExecutable), and a component by requirement(for:). The requirement
// texts are kept as the installation's data.

#include "platform/base/Expected.h"
#include "shared/automation/AutomationFailure.h"

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

namespace quillmark {

struct AutomationBundle;
class LaunchStoppedStore;

class AutomationInstallation {
 public:
  // init(appURL:configuration:): the installation of the application at
  // `appURL`, configured by the property list of `configuration` (the
  // component's own bundle). INCOMPATIBLE_VERSION for any missing or invalid key.
  static Expected<AutomationInstallation, AutomationFailure> make(
      const std::filesystem::path& appURL, const AutomationBundle& configuration);
  // init(appURL:): configured by the application bundle itself.
  static Expected<AutomationInstallation, AutomationFailure> make(
      const std::filesystem::path& appURL);

  // The installation of the application containing `bundleURL`, or, without
  // one, the running program's bundle (then re-derived from its executable).
  static Expected<AutomationInstallation, AutomationFailure> enclosingApp(
      const std::optional<std::filesystem::path>& bundleURL = std::nullopt);

  // This installation re-derived from the running process's executable: the
  // same value when nothing moved, else relocated to the application that
  // really contains the executable.
  Expected<AutomationInstallation, AutomationFailure> currentProcessLocation() const;
  // The same from a given executable of this component (none: it could not be
  // read).
  Expected<AutomationInstallation, AutomationFailure> locationFromExecutable(
      const std::optional<std::filesystem::path>& executable) const;

  // appURL(forExecutable:role:appExecutableName:): the application bundle that
  // contains the executable of a component in `role`.
  static Expected<std::filesystem::path, AutomationFailure> appURLForExecutable(
      const std::filesystem::path& executable, const std::string& role,
      const std::string& appExecutableName);

  // The executable of a process with its links resolved, or the path that
  // file had when an upgrade in place has replaced it since ("PATH
  // (deleted)" read as PATH); nullopt when it cannot be read (the process is
  // gone, for instance). So a program running through an upgrade still finds
  // its installation.
  static std::optional<std::filesystem::path> executableURL(pid_t processIdentifier);
  // The process runs `executable` (links resolved) or ran the file that stood
  // there before it was replaced, and the file there is a regular file only
  // we or root can change: the one rule by which every program of ours
  // recognises the others, through an upgrade too.
  static bool matchesExecutable(pid_t processIdentifier, const std::filesystem::path& executable);
  // The requirement text of a component bundle, after checking what stands in
  // for its signature: its executable (CFBundleExecutable in Contents/MacOS)
  // is a regular file owned by us or root and writable by neither group nor
  // others, and its property list names its identifier and team. ACCESS_DENIED
  // otherwise.
  static Expected<std::string, AutomationFailure> requirement(
      const std::filesystem::path& bundleURL);

  // The flag that the user stopped the application, in the suite named by the
  // base mach-service name (launchStoppedSuite) under launchStoppedKey.
  bool launchStopped(LaunchStoppedStore& store) const;
  void setLaunchStopped(bool stopped, LaunchStoppedStore& store) const;
  std::string launchStoppedSuite() const;
  // "assistantStopped." + the application's path, links resolved, standardized.
  std::string launchStoppedKey() const;

  const std::filesystem::path& appURL() const { return m_appURL; }
  const std::filesystem::path& helperURL() const { return m_helperURL; }
  const std::filesystem::path& brokerURL() const { return m_brokerURL; }
  // The broker's service on which the application registers.
  const std::string& hostService() const { return m_hostService; }
  // The broker's service on which the MCP helper looks the application up.
  const std::string& helperService() const { return m_helperService; }
  const std::string& agentPlist() const { return m_agentPlist; }
  const std::filesystem::path& appExecutable() const { return m_appExecutable; }
  const std::filesystem::path& helperExecutable() const { return m_helperExecutable; }
  // The broker's executable, for checking the broker as a peer.
  std::filesystem::path brokerExecutable() const;
  const std::string& appRequirement() const { return m_appRequirement; }
  const std::string& helperRequirement() const { return m_helperRequirement; }
  const std::string& brokerRequirement() const { return m_brokerRequirement; }
  // "app", "helper" or "broker": the role of the bundle that configured it.
  const std::string& componentRole() const { return m_componentRole; }

  bool operator==(const AutomationInstallation&) const = default;

 private:
  AutomationInstallation() = default;
  // init(relocating:to:)
  AutomationInstallation relocated(const std::filesystem::path& appURL) const;

  std::filesystem::path m_appURL;
  std::filesystem::path m_helperURL;
  std::filesystem::path m_brokerURL;
  std::string m_hostService;
  std::string m_helperService;
  std::string m_agentPlist;
  std::filesystem::path m_appExecutable;
  std::filesystem::path m_helperExecutable;
  std::string m_appRequirement;
  std::string m_helperRequirement;
  std::string m_brokerRequirement;
  std::string m_componentRole;
};

}  // namespace quillmark
