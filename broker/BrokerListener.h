#pragma once

// Admits the connections of one of the broker's two services and gives each
// its exported object: a Registration on the host service, a Lookup on the
// helper service. Only a peer of our own user running the executable that the
// installation expects on that service (the application on the host service,
// the MCP helper on the helper service) is admitted; every other connection is
// closed without a word.

#include "shared/automation/AutomationInstallationLocation.h"

#include <functional>
#include <memory>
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
  // The installation is derived again from the running executable at every
  // admission (`runningExecutable` stands in for /proc/self/exe in tests).
  // Called with the reason when the installation can no longer be derived
  // (the broker's own file was replaced or removed): such a broker would
  // refuse every connection from then on, so it must end.
  using CannotServeHandler = std::function<void(const std::string& reason)>;

  BrokerListener(BrokerService service, AutomationInstallation installation,
                 std::shared_ptr<HostState> state,
                 AutomationInstallationLocation::ExecutableLocator runningExecutable = {},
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
  AutomationInstallationLocation m_location;
  const std::shared_ptr<HostState> m_state;
  const CannotServeHandler m_onCannotServe;
};

}  // namespace quillmark
