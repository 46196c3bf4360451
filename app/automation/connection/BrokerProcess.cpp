/*
 * Finds the process that listens on the installation's host service and ends it through a pidfd.
 * endOurListeningBroker joins the two halves: ourListeningBroker supplies the pid, then endBroker
 * opens a handle on it, repeats the identity check, and signals and waits through that same
 * handle. The order of handle, check and signal matters, because a bare pid can pass to another
 * process between two steps.
 */
#include "app/automation/connection/BrokerProcess.h"

#include "platform/ipc/PeerCredentials.h"
#include "shared/automation/AutomationServiceHolder.h"

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace quillmark {

namespace {

bool runsBroker(pid_t pid, uid_t uid, const std::filesystem::path& brokerExecutable) {
  return uid == ::getuid() && processRanExecutable(pid, brokerExecutable);
}

std::optional<uid_t> processOwner(pid_t pid) {
  struct stat status {};
  if (::stat(("/proc/" + std::to_string(pid)).c_str(), &status) != 0) return std::nullopt;
  return status.st_uid;
}

struct ProcessHandle {
  int descriptor;
  explicit ProcessHandle(pid_t pid)
      : descriptor(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0))) {}
  ~ProcessHandle() {
    if (descriptor >= 0) ::close(descriptor);
  }
  ProcessHandle(const ProcessHandle&) = delete;
  ProcessHandle& operator=(const ProcessHandle&) = delete;

  bool signal(int number) const {
    // ESRCH counts as delivered: the process has already ended, and the wait that follows confirms
    // it.
    return ::syscall(SYS_pidfd_send_signal, descriptor, number, nullptr, 0) == 0 || errno == ESRCH;
  }
  // The descriptor reads ready once the process has ended.
  bool waitForEnd(int milliseconds) const {
    pollfd entry{descriptor, POLLIN, 0};
    for (;;) {
      const int ready = ::poll(&entry, 1, milliseconds);
      if (ready > 0) return true;
      if (ready == 0 || errno != EINTR) return false;
    }
  }
};

}  // namespace

std::optional<pid_t> ourListeningBroker(const AutomationInstallation& installation) {
  const AutomationServiceHolder holder = serviceHolder(installation, installation.hostService());
  if (holder.kind != ServiceHolderKind::ours && holder.kind != ServiceHolderKind::ourReplaced) {
    return std::nullopt;
  }
  return holder.pid;
}

bool endBroker(pid_t pid, const std::filesystem::path& brokerExecutable, int graceMilliseconds) {
  const ProcessHandle process(pid);
  // Reads the errno that pidfd_open left, so no other call may come between; a pid without a
  // process counts as ended.
  if (process.descriptor < 0) return errno == ESRCH;
  // The check again, now that the number cannot go to another process.
  const auto owner = processOwner(pid);
  if (!owner || !runsBroker(pid, *owner, brokerExecutable)) return false;
  // SIGKILL follows when SIGTERM could not be sent as well as when the grace time runs out. With
  // the default of 1000 ms the two waits come to about 2000 ms.
  bool ended = process.signal(SIGTERM) && process.waitForEnd(graceMilliseconds);
  if (!ended) ended = process.signal(SIGKILL) && process.waitForEnd(graceMilliseconds);
  // Reaped here when this process started it; another's child is its own.
  ::waitpid(pid, nullptr, WNOHANG);
  return ended;
}

bool endOurListeningBroker(const AutomationInstallation& installation) {
  const auto pid = ourListeningBroker(installation);
  return !pid || endBroker(*pid, installation.brokerExecutable());
}

}  // namespace quillmark
