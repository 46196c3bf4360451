#include "mcp/InstallationAppLauncher.h"

#include "platform/defaults/UserDefaults.h"
#include "platform/ipc/IpcSocketPaths.h"
#include "platform/ipc/PeerCredentials.h"
#include "platform/ipc/SocketListener.h"
#include "shared/automation/AutomationFailure.h"
#include "shared/automation/AutomationServiceHolder.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace quillmark {

bool UserDefaultsLaunchStoppedStore::readFlag(const std::string& suite, const std::string& key) {
  if (!UserDefaults::isValidSuiteName(suite)) return false;
  return UserDefaults::shared(suite).boolForKey(key);
}

void UserDefaultsLaunchStoppedStore::writeFlag(const std::string& suite, const std::string& key,
                                               bool value) {
  if (!UserDefaults::isValidSuiteName(suite)) return;
  UserDefaults& defaults = UserDefaults::shared(suite);
  defaults.set(key, value);
  (void)defaults.synchronize();
}

InstallationAppLauncher::InstallationAppLauncher(const AutomationInstallation& installation,
                                                 std::unique_ptr<LaunchStoppedStore> store)
    : m_location(installation),
      m_current(installation),
      m_store(store ? std::move(store) : std::make_unique<UserDefaultsLaunchStoppedStore>()) {}

void InstallationAppLauncher::locateInstallation() {
  auto current = m_location.current();
  if (!current) throw std::move(current).error();
  m_current = std::move(current).value();
}

bool InstallationAppLauncher::launchStopped() {
  return m_current.launchStopped(*m_store);
}

void InstallationAppLauncher::setLaunchStopped(bool stopped) {
  m_current.setLaunchStopped(stopped, *m_store);
}

Task<> InstallationAppLauncher::openApp() {
  // A running instance of another installation would take the arguments of
  // ours and answer in its place; the assistant is sent to that helper. So
  // it is while another installation's running application holds the
  // broker's services, which ours would not be given.
  const SocketListener instance = socketListener(instanceSocketPath());
  const bool otherInstance =
      instance.state == SocketListenerState::listening && instance.process &&
      instance.process->uid == ::getuid() && processExecutable(instance.process->pid) &&
      !processRanExecutable(instance.process->pid, m_current.appExecutable());
  if (otherInstance || otherApplicationRuns(serviceHolder(m_current, m_current.helperService()))) {
    throw AutomationFailure("INSTALLATION_CONFLICT",
                            "Another Quillmark installation is running. Use the helper bundled "
                            "with that installation, or close it after saving your work. No "
                            "other editor was accessed.",
                            Committed::no, Retryable::no);
  }
  const std::string executable = m_current.appExecutable().string();
  std::vector<char*> arguments{const_cast<char*>(executable.c_str()),
                               const_cast<char*>("--automation-server"), nullptr};
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // Its own session: the assistant's terminal signals must not reach it.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  // Not the MCP stream: the application outlives this helper, and while it
  // held the client's pipes the client would see no end of the session, and
  // anything it wrote there would corrupt the protocol. Standard error stays,
  // where the helper's own diagnostics go.
  posix_spawn_file_actions_t descriptors;
  posix_spawn_file_actions_init(&descriptors);
  posix_spawn_file_actions_addopen(&descriptors, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&descriptors, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t process = 0;
  const int status = posix_spawn(&process, executable.c_str(), &descriptors, &attributes,
                                 arguments.data(), environ);
  posix_spawn_file_actions_destroy(&descriptors);
  posix_spawnattr_destroy(&attributes);
  if (status != 0)
    throw std::runtime_error("Quillmark could not be started: " +
                             std::string(std::strerror(status)));
  // Reaped when it ends, so it never lingers as a zombie while the helper runs.
  std::thread([process] { waitpid(process, nullptr, 0); }).detach();
  co_return;
}

}  // namespace quillmark
