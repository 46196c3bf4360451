#pragma once

// The broker as a systemd user service started on demand: a .socket unit
// listening on both broker services in the runtime folder and a .service unit
// running this installation's broker, in $XDG_CONFIG_HOME/systemd/user, named
// after the installation's agent property list. It is enabled when both
// files are there and name this broker. Files another build of ours wrote
// (another wording, another broker path) are renewed at start; files of
// that name that are not ours are never touched. With a user manager, registering
// enables the socket (`systemctl --user enable --now`) and unregistering
// disables it before the files go. Without one nothing is written: the agent
// counts as enabled, the registration starts the broker itself, and
// unregistering ends that broker (and removes units an earlier build left).

#include "app/automation/connection/AutomationConnectionServices.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmark {

// Runs a program with a fixed argument list (no shell) and gives its exit
// status, nullopt when it could not be started.
using CommandRunner = std::function<std::optional<int>(const std::vector<std::string>& arguments)>;

// posix_spawnp and a wait; standard output and error are the parent's.
std::optional<int> runCommand(const std::vector<std::string>& arguments);

// Whether a systemd user manager serves this session.
bool userManagerAvailable();

// $XDG_CONFIG_HOME/systemd/user (or ~/.config/systemd/user); nullopt without either.
std::optional<std::filesystem::path> systemdUserUnitFolder();

struct SystemdUnits {
  // Without the suffix, e.g. "com.torvanel.quillmark.automation-broker".
  std::string name;
  std::string socketText;
  std::string serviceText;

  // The socket as builds wrote it before units carried their marker line.
  std::string unmarkedSocketText;

  std::string socketUnit() const { return name + ".socket"; }
  std::string serviceUnit() const { return name + ".service"; }
  // Whether both files are ours, from this build or another: they carry our
  // marker line, or they are worded as before the marker, for any broker.
  bool writtenByUs(std::string_view socket, std::string_view service) const;

  // The units of `installation`; nullopt when its agent name or a path cannot
  // be written into a unit file safely.
  static std::optional<SystemdUnits> make(const AutomationInstallation& installation);
};

// Ends the installation's broker that the application started itself; true
// when none is left running.
using BrokerEnder = std::function<bool(const AutomationInstallation& installation)>;

class SystemdLaunchAgent final : public LaunchAgent {
 public:
  // `endBroker`: standard endOurListeningBroker.
  SystemdLaunchAgent(AutomationInstallation installation, std::filesystem::path unitFolder,
                     bool userManager, CommandRunner runner, BrokerEnder endBroker = {});

  LaunchAgentStatus status() override;
  void registerAgent() override;
  bool renewAgent() override;
  void unregisterAgent() override;

 private:
  std::optional<SystemdUnits> m_units;
  AutomationInstallation m_installation;
  std::filesystem::path m_folder;
  bool m_userManager;
  CommandRunner m_runner;
  BrokerEnder m_endBroker;
};

}  // namespace quillmark
