#pragma once

// Who holds an installation's broker services. Copies of Quillmark installed
// in two folders share the services' names, so the broker listening on them
// may be another copy's: the application makes room for its own broker when
// nothing else needs that one, and it and the MCP helper name the conflict
// while another copy's running application does.

#include "shared/automation/AutomationInstallation.h"

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace quillmark {

enum class ServiceHolderKind {
  // Nothing listens on the service.
  none = 0,
  // This installation's broker, running the file at its path.
  ours = 1,
  // This installation's broker from before that file was replaced: it cannot
  // serve the new files' programs and ends by itself at its next connection.
  ourReplaced = 2,
  // The broker of another Quillmark installation of our user.
  otherInstallation = 3,
  // Anything else: a service manager's socket, another user's or program's.
  foreign = 4,
};

struct AutomationServiceHolder {
  ServiceHolderKind kind = ServiceHolderKind::none;
  // The listening process, for every kind but none (0 when unknown).
  pid_t pid = 0;
  // For the three brokers: the broker executable the process was started
  // from, the one it must still run (or have run) when it is ended.
  std::filesystem::path brokerExecutable;
  // For otherInstallation: that installation's application and its
  // executable.
  std::filesystem::path otherApp;
  std::filesystem::path otherAppExecutable;
};

// Who listens on `service` (one of `installation`'s two broker services).
AutomationServiceHolder serviceHolder(const AutomationInstallation& installation,
                                      const std::string& service);

// The processes of our user that run `executable` or ran it before it was
// replaced.
std::vector<pid_t> processesOfExecutable(const std::filesystem::path& executable);

// For otherInstallation: whether a process of ours runs that installation's
// application, which the broker then serves or is about to serve.
bool otherApplicationRuns(const AutomationServiceHolder& holder);

}  // namespace quillmark
