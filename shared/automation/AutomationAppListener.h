#pragma once

// The application's request endpoint: a socket of its own with a name nobody
// can guess, registered with the broker by its path. It admits only the MCP
// helper of the same installation running as the same user, and gives each
// connection its own AutomationAppSession. A helper makes every tool call on
// a connection of its own, so there are as many sessions as assistants may
// have calls out at once: 16 assistants of 8 calls each, what the broker's
// helper service admits. A connection holds a session once its hello has
// come from the process that connected; until then it waits, a few at a time
// and for a bounded time. One greeted while every session is taken is told
// that the application is busy (DOCUMENT_BUSY, retryable) for its request
// and closed, rather than closed without a word.

#include "platform/base/Expected.h"
#include "platform/coding/Uuid.h"
#include "platform/ipc/IpcError.h"
#include "shared/automation/AutomationAppSession.h"
#include "shared/automation/AutomationInstallationLocation.h"
#include "shared/automation/AutomationRequestHandler.h"

#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>

namespace quillmark {

class IpcConnection;
class IpcServer;

// The application's request sockets are <runtime folder>/app-<random>.socket.
inline constexpr std::string_view appSocketPrefix = "app";

class AutomationAppListener : public std::enable_shared_from_this<AutomationAppListener> {
  struct Passkey {};

 public:
  static constexpr std::size_t maximumAssistants = 16;
  // Connections with a session.
  static constexpr std::size_t maximumConnections =
      maximumAssistants * AutomationAppSession::maximumRequestsInFlight;
  // Connections without one (whose hello has not yet come, or that are being
  // told the application is busy), beside those with a session.
  static constexpr std::size_t maximumWaitingConnections = 16;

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
  enum class Admission { session, busy, refused };

  bool shouldAccept(const std::shared_ptr<IpcConnection>& connection);
  // Gives the connection a session; busy when all are taken.
  Admission takeSession(const Uuid& connectionID);
  void remove(const Uuid& connectionID);

  struct Entry {
    std::shared_ptr<IpcConnection> connection;
    std::shared_ptr<AutomationAppSession> session;
    bool hasSession = false;
  };

  std::unique_ptr<IpcServer> m_listener;
  AutomationInstallationLocation m_location;
  const AutomationRequestHandler m_handler;
  std::mutex m_lock;
  std::map<Uuid, Entry> m_connections;
  std::size_t m_sessions = 0;
  bool m_stopped = false;
};

}  // namespace quillmark
