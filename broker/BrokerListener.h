#pragma once

// Admits the connections of one of the broker's two services and gives each
// its exported object: a Registration on the host service, a Lookup on the
// helper service. Only a peer of our own user running the executable that the
// installation expects on that service (the application on the host service,
// the MCP helper on the helper service) is admitted; every other connection is
// closed without a word.

#include "platform/ipc/PeerCredentials.h"
#include "shared/automation/AutomationInstallationLocation.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quillmark {

class HostState;
class IpcConnection;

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

  BrokerListener(BrokerService service, AutomationInstallation installation,
                 std::shared_ptr<HostState> state, ImageLocator runningImage = {},
                 CannotServeHandler onCannotServe = {});
  BrokerListener(const BrokerListener&) = delete;
  BrokerListener& operator=(const BrokerListener&) = delete;

  BrokerService service() const { return m_service; }

  // listener(_:shouldAcceptNewConnection:): true when the connection was
  // admitted and started; false leaves it to the server to close.
  bool shouldAcceptNewConnection(const std::shared_ptr<IpcConnection>& connection);

 private:
  void serveHost(const std::shared_ptr<IpcConnection>& connection, pid_t pid);
  void serveHelper(const std::shared_ptr<IpcConnection>& connection);

  const BrokerService m_service;
  const ImageLocator m_runningImage;
  AutomationInstallationLocation m_location;
  const std::shared_ptr<HostState> m_state;
  const CannotServeHandler m_onCannotServe;
};

}  // namespace quillmark
