#include "shared/automation/AutomationServiceHolder.h"

#include "platform/ipc/IpcSocketPaths.h"
#include "platform/ipc/PeerCredentials.h"
#include "platform/ipc/SocketListener.h"

#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

namespace quillmark {

namespace fs = std::filesystem;

namespace {

AutomationServiceHolder foreign(pid_t pid) {
  AutomationServiceHolder holder;
  holder.kind = ServiceHolderKind::foreign;
  holder.pid = pid;
  return holder;
}

bool isOurs(pid_t pid) {
  struct stat status {};
  return ::stat(("/proc/" + std::to_string(pid)).c_str(), &status) == 0 &&
         status.st_uid == ::getuid();
}

}  // namespace

AutomationServiceHolder serviceHolder(const AutomationInstallation& installation,
                                      const std::string& service) {
  auto path = ipcServiceSocketPath(service);
  if (!path) return {};
  const SocketListener listener = socketListener(*path);
  if (listener.state == SocketListenerState::absent ||
      listener.state == SocketListenerState::refused) {
    return {};
  }
  if (listener.state != SocketListenerState::listening || !listener.process) return foreign(0);
  const PeerCredentials& process = *listener.process;
  if (process.uid != ::getuid()) return foreign(process.pid);
  const auto image = processImage(process.pid);
  if (!image) return foreign(process.pid);

  AutomationServiceHolder holder;
  holder.pid = process.pid;
  holder.brokerExecutable = image->path;
  if (processRanExecutable(process.pid, installation.brokerExecutable())) {
    holder.kind = image->replaced ? ServiceHolderKind::ourReplaced : ServiceHolderKind::ours;
    return holder;
  }
  // Another copy's broker sits at the same place inside its own bundle.
  const std::string appExecutableName = installation.appExecutable().filename().string();
  auto other =
      AutomationInstallation::appURLForExecutable(image->path, "broker", appExecutableName);
  if (!other) return foreign(process.pid);
  holder.kind = ServiceHolderKind::otherInstallation;
  holder.otherApp = *other;
  // Its own name for the application where its bundle still says it.
  auto described = AutomationInstallation::make(*other);
  holder.otherAppExecutable =
      described ? described->appExecutable() : *other / "Contents" / "MacOS" / appExecutableName;
  return holder;
}

std::vector<pid_t> processesOfExecutable(const fs::path& executable) {
  std::vector<pid_t> found;
  std::error_code error;
  for (fs::directory_iterator entry("/proc", error), end; !error && entry != end;
       entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = static_cast<pid_t>(std::stol(name));
    if (isOurs(pid) && processRanExecutable(pid, executable)) found.push_back(pid);
  }
  return found;
}

bool otherApplicationRuns(const AutomationServiceHolder& holder) {
  return holder.kind == ServiceHolderKind::otherInstallation &&
         !holder.otherAppExecutable.empty() &&
         !processesOfExecutable(holder.otherAppExecutable).empty();
}

}  // namespace quillmark
