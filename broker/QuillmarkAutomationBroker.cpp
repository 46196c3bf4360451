#include "broker/QuillmarkAutomationBroker.h"

#include "broker/ActivationSocket.h"
#include "broker/BrokerListener.h"
#include "broker/HostState.h"
#include "platform/ipc/IpcConnection.h"
#include "platform/ipc/IpcServer.h"
#include "platform/ipc/IpcSocketPaths.h"
#include "platform/log/JournalSink.h"
#include "platform/log/Logger.h"
#include "platform/log/Logging.h"
#include "shared/automation/AutomationInstallation.h"
#include "shared/automation/AutomationProtocols.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace quillmark {

namespace {

Logger brokerLogger() {
  return Logger(std::string(QuillmarkAutomationBroker::logCategory));
}

// The service's socket: the one the service manager passed for its path, else
// one of our own at that path.
Expected<std::unique_ptr<IpcServer>, std::string> openService(
    const std::string& serviceName, const IpcProtocol& protocol,
    std::vector<ActivationSocket>& passed) {
  auto path = ipcServiceSocketPath(serviceName);
  if (!path) return unexpected(path.error().message);
  const std::filesystem::path wanted = path->lexically_normal();
  for (auto socket = passed.begin(); socket != passed.end(); ++socket) {
    if (socket->path != wanted) continue;
    const int descriptor = socket->descriptor;
    passed.erase(socket);
    if (!listenAsThisProcess(descriptor)) {
      ::close(descriptor);
      return unexpected("Could not listen on the passed socket " + wanted.string());
    }
    auto adopted = IpcServer::adopt(descriptor, protocol);
    if (!adopted) return unexpected(adopted.error().message);
    return std::move(*adopted);
  }
  auto server = IpcServer::listen(wanted, protocol);
  if (!server) return unexpected(server.error().message);
  return std::move(*server);
}

void startServing(IpcServer& server, std::shared_ptr<BrokerListener> listener) {
  server.start([listener = std::move(listener)](const std::shared_ptr<IpcConnection>& connection) {
    return listener->shouldAcceptNewConnection(connection);
  });
}

}  // namespace

int QuillmarkAutomationBroker::main() {
  // Every thread started from here on inherits the blocked termination
  // signals, so only the wait below receives them.
  sigset_t termination;
  sigemptyset(&termination);
  sigaddset(&termination, SIGTERM);
  sigaddset(&termination, SIGINT);
  sigaddset(&termination, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &termination, nullptr);
  ::signal(SIGPIPE, SIG_IGN);
  // Standard error carries the failure text of its own; the journal gets the
  // log entry where there is one.
  if (JournalSink::isAvailable()) Logging::setSink(std::make_shared<JournalSink>());

  std::vector<ActivationSocket> passed = takeActivationSockets();

  auto installation = AutomationInstallation::enclosingApp();
  if (!installation) {
    brokerLogger().error("Initialization failed: {}", installation.error().message);
    std::fputs(std::string(initializationFailureText).c_str(), stderr);
    std::fflush(stderr);
    return 1;
  }

  auto state = std::make_shared<HostState>();
  auto hostServer =
      openService(installation->hostService(), AutomationProtocols::hostRegistration(), passed);
  auto helperServer =
      openService(installation->helperService(), AutomationProtocols::hostLookup(), passed);
  for (const ActivationSocket& unused : passed) ::close(unused.descriptor);
  if (!hostServer || !helperServer) {
    brokerLogger().error("Could not serve: {}",
                         !hostServer ? hostServer.error() : helperServer.error());
    return 1;
  }

  // After an upgrade in place this process runs a file that is gone and
  // keeps the sockets from a broker of the new file: it ends, through the
  // wait below, so that the next one starts from the new files.
  auto cannotServe = [](const std::string& reason) {
    brokerLogger().error("The broker can no longer serve and ends: {}", reason);
    ::kill(::getpid(), SIGTERM);
  };
  auto hostListener = std::make_shared<BrokerListener>(BrokerService::host, *installation, state,
                                                       BrokerListener::ImageLocator{}, cannotServe);
  auto helperListener = std::make_shared<BrokerListener>(
      BrokerService::helper, *installation, state, BrokerListener::ImageLocator{}, cannotServe);
  startServing(**hostServer, hostListener);
  startServing(**helperServer, helperListener);

  int received = 0;
  while (sigwait(&termination, &received) != 0) {
  }
  (*helperServer)->stop();
  (*hostServer)->stop();
  return 0;
}

}  // namespace quillmark
