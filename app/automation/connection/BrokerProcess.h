#pragma once

// The broker process where no service manager starts it: the one listening
// on this installation's host service, told apart from anything else by what
// it runs, and ended when it has to go.

#include "shared/automation/AutomationInstallation.h"

#include <sys/types.h>

#include <filesystem>
#include <optional>

namespace quillmark {

// The process listening on the installation's host service when it is
// provably ours: our own user, running this installation's broker executable
// or the file that stood at that path before an upgrade replaced it. A
// socket made by anyone else (a service manager, another program) gives
// nothing.
std::optional<pid_t> ourListeningBroker(const AutomationInstallation& installation);

// Ends the broker `pid` once it is checked again to be of our user and run
// (or have run) `brokerExecutable`, the installation's broker or another
// installation's: SIGTERM, then SIGKILL after `graceMilliseconds`. Works on
// a pidfd, so a process that ended meanwhile and whose number went to another
// is never signalled. True when it has ended.
bool endBroker(pid_t pid, const std::filesystem::path& brokerExecutable,
               int graceMilliseconds = 1000);

// Both: ends the broker of ours that listens, if there is one; true when
// none is left.
bool endOurListeningBroker(const AutomationInstallation& installation);

}  // namespace quillmark
