#pragma once

// Admits the connections of one of the broker's two services and gives each
// its exported object: a Registration on the host service, a Lookup on the
// helper service. Only a peer of our own user running the executable that the
// installation expects on that service (the application on the host service,
// the MCP helper on the helper service) is admitted; every other connection is
// closed without a word. Its hello must come from that same process, and a
// service serves at most `maximumConnections(service)` at a time (each holds a thread
// of the broker), each bound in how long its hello and frames may take.

#include "platform/ipc/IpcConnection.h"
#include "platform/ipc/PeerCredentials.h"
#include "shared/automation/AutomationAppListener.h"
#include "shared/automation/AutomationInstallationLocation.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quillmark {

class HostState;

enum class BrokerService : int {
  host = 0,    // the application registers its endpoint
  helper = 1,  // the MCP helper looks the application up
};

class BrokerListener {
 public:
  // The file the broker runs; by default processImage of this process.
  using ImageLocator = std::function<std::optional<ProcessImage>()>;
  // The installation is derived again from the running executable at every
  // admission (`runningImage` stands in for /proc/self/exe in tests).
  // Called with the reason when the broker can no longer serve: its
  // installation cannot be derived, or an upgrade replaced its own file (the
  // new files' programs are served by a broker of the new file, which starts
  // once this one has gone), so it must end.
  using CannotServeHandler = std::function<void(const std::string& reason)>;

  // Per service; each connection holds a thread of the broker. The
  // application keeps one (and a second copy may try meanwhile); a helper
  // looks the application up on a connection of its own for each call, as
  // many at once as the application serves calls.
  static constexpr std::size_t maximumHostConnections = 8;
  static constexpr std::size_t maximumHelperConnections = AutomationAppListener::maximumConnections;
  static constexpr std::size_t maximumConnections(BrokerService service) {
    return service == BrokerService::host ? maximumHostConnections : maximumHelperConnections;
  }

  BrokerListener(BrokerService service, AutomationInstallation installation,
                 std::shared_ptr<HostState> state, ImageLocator runningImage = {},
                 CannotServeHandler onCannotServe = {});
  BrokerListener(const BrokerListener&) = delete;
  BrokerListener& operator=(const BrokerListener&) = delete;

  BrokerService service() const { return m_service; }
  // Connections admitted and not yet ended.
  std::size_t connectionCount() const { return m_connections->load(); }

  // listener(_:shouldAcceptNewConnection:): true when the connection was
  // admitted and started; false leaves it to the server to close.
  bool shouldAcceptNewConnection(const std::shared_ptr<IpcConnection>& connection);

 private:
  void serveHost(const std::shared_ptr<IpcConnection>& connection, pid_t pid,
                 IpcConnection::Handlers handlers);
  void serveHelper(const std::shared_ptr<IpcConnection>& connection,
                   IpcConnection::Handlers handlers);

  const BrokerService m_service;
  const ImageLocator m_runningImage;
  AutomationInstallationLocation m_location;
  const std::shared_ptr<HostState> m_state;
  const CannotServeHandler m_onCannotServe;
  // Shared with the connections' handlers, which may outlive the listener.
  const std::shared_ptr<std::atomic<std::size_t>> m_connections =
      std::make_shared<std::atomic<std::size_t>>(0);
};

}  // namespace quillmark
