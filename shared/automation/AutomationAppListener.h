#pragma once

// The application's request endpoint: a socket of its own with a name nobody
// can guess, registered with the broker by its path. It admits only the MCP
// helper of the same installation running as the same user, at most 16
// connections at a time, each with its own AutomationAppSession.

#include "platform/base/Expected.h"
#include "platform/coding/Uuid.h"
#include "platform/ipc/IpcError.h"
#include "shared/automation/AutomationInstallationLocation.h"
#include "shared/automation/AutomationRequestHandler.h"

#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>

namespace quillmark {

class AutomationAppSession;
class IpcConnection;
class IpcServer;

// The application's request sockets are <runtime folder>/app-<random>.socket.
inline constexpr std::string_view appSocketPrefix = "app";

class AutomationAppListener : public std::enable_shared_from_this<AutomationAppListener> {
  struct Passkey {};

 public:
  static constexpr std::size_t maximumConnections = 16;

  // Creates the endpoint in the runtime folder and starts listening. The
  // installation is derived again from the running executable at every
  // admission (`runningExecutable` stands in for /proc/self/exe in tests).
  static Expected<std::shared_ptr<AutomationAppListener>, IpcError> create(
      AutomationInstallation installation, AutomationRequestHandler handler,
      AutomationInstallationLocation::ExecutableLocator runningExecutable = {});

  AutomationAppListener(Passkey, AutomationInstallation installation,
                        AutomationRequestHandler handler,
                        AutomationInstallationLocation::ExecutableLocator runningExecutable);
  ~AutomationAppListener();
  AutomationAppListener(const AutomationAppListener&) = delete;
  AutomationAppListener& operator=(const AutomationAppListener&) = delete;

  // The socket path to register with the broker.
  const std::filesystem::path& endpoint() const;
  // Refuses further connections for good (the endpoint disappears) and ends
  // the current ones: their sessions are closed and their connections
  // invalidated. A stopped listener is not restarted.
  void stop();

 private:
  bool shouldAccept(const std::shared_ptr<IpcConnection>& connection);
  void remove(const Uuid& connectionID);

  std::unique_ptr<IpcServer> m_listener;
  AutomationInstallationLocation m_location;
  const AutomationRequestHandler m_handler;
  std::mutex m_lock;
  std::map<Uuid, std::pair<std::shared_ptr<IpcConnection>, std::shared_ptr<AutomationAppSession>>>
      m_connections;
  bool m_stopped = false;
};

}  // namespace quillmark
