#include "broker/BrokerListener.h"

#include "broker/HostState.h"
#include "broker/Lookup.h"
#include "broker/Registration.h"
#include "platform/ipc/IpcConnection.h"
#include "shared/automation/AutomationProtocols.h"

#include <unistd.h>

#include <exception>
#include <optional>
#include <utility>

namespace quillmark {

namespace {

std::optional<ProcessImage> ownImage() {
  return processImage(::getpid());
}

}  // namespace

BrokerListener::BrokerListener(BrokerService service, AutomationInstallation installation,
                               std::shared_ptr<HostState> state, ImageLocator runningImage,
                               CannotServeHandler onCannotServe)
    : m_service(service),
      m_runningImage(runningImage ? std::move(runningImage) : ImageLocator(ownImage)),
      m_location(std::move(installation),
                 [image = m_runningImage]() -> std::optional<std::filesystem::path> {
                   auto running = image();
                   if (!running) return std::nullopt;
                   return running->path;
                 }),
      m_state(std::move(state)),
      m_onCannotServe(std::move(onCannotServe)) {}

bool BrokerListener::shouldAcceptNewConnection(const std::shared_ptr<IpcConnection>& connection) {
  if (const auto running = m_runningImage(); running && running->replaced) {
    if (m_onCannotServe) m_onCannotServe("Its file was replaced: " + running->path.string());
    return false;
  }
  auto installation = m_location.current();
  if (!installation) {
    if (m_onCannotServe) m_onCannotServe(installation.error().message);
    return false;
  }
  const auto& expected = m_service == BrokerService::host ? installation->appExecutable()
                                                          : installation->helperExecutable();
  const auto& peer = connection->peer();
  // The user first, then the executable.
  if (!peer || peer->uid != ::getuid()) return false;
  if (!AutomationInstallation::matchesExecutable(peer->pid, expected)) return false;

  // Counted from here until the connection's end is reported.
  const auto connections = m_connections;
  if (connections->fetch_add(1) >= maximumConnections(m_service)) {
    connections->fetch_sub(1);
    return false;
  }
  IpcConnection::Handlers handlers;
  // The process that speaks must be the one checked above, and still run
  // the expected program.
  handlers.admitPeer = [peer = *peer, expected](const std::optional<PeerCredentials>& sender) {
    return helloCameFromPeer(sender, peer) &&
           AutomationInstallation::matchesExecutable(sender->pid, expected);
  };
  handlers.onInvalidated = [connections](IpcInvalidationReason) { connections->fetch_sub(1); };
  if (m_service == BrokerService::host) {
    serveHost(connection, peer->pid, std::move(handlers));
  } else {
    serveHelper(connection, std::move(handlers));
  }
  return true;
}

void BrokerListener::serveHost(const std::shared_ptr<IpcConnection>& connection, pid_t pid,
                               IpcConnection::Handlers handlers) {
  auto registration = std::make_shared<Registration>(m_state, Uuid::random(), pid);
  // Handlers run on the connection's reader thread, which keeps it alive.
  std::weak_ptr<IpcConnection> weakConnection = connection;
  handlers.onMessage = [registration, weakConnection](IpcMessage message) {
    auto strong = weakConnection.lock();
    if (!strong) return;
    std::optional<AutomationHostRegistration> arguments;
    if (message.kind == IpcMessageKind::request &&
        message.method == AutomationProtocols::registerHostMethod) {
      try {
        arguments = AutomationHostRegistration::fromJson(message.payload);
      } catch (const std::exception&) {
      }
    }
    if (!arguments) {
      // Not the protocol it named in its hello.
      strong->invalidate();
      return;
    }
    auto reason = registration->registerHost(std::move(arguments->endpoint), arguments->version);
    strong->sendReply(message.requestId, AutomationRegistrationReply{reason}.json());
  };
  handlers.onInvalidated =
      [registration, counted = std::move(handlers.onInvalidated)](IpcInvalidationReason reason) {
        registration->connectionEnded();
        counted(reason);
      };
  connection->start(std::move(handlers), ipcAcceptedConnectionOptions);
}

void BrokerListener::serveHelper(const std::shared_ptr<IpcConnection>& connection,
                                 IpcConnection::Handlers handlers) {
  auto lookup = std::make_shared<Lookup>(m_state);
  std::weak_ptr<IpcConnection> weakConnection = connection;
  handlers.onMessage = [lookup, weakConnection](IpcMessage message) {
    auto strong = weakConnection.lock();
    if (!strong) return;
    if (message.kind != IpcMessageKind::request ||
        message.method != AutomationProtocols::lookupHostMethod) {
      strong->invalidate();
      return;
    }
    strong->sendReply(message.requestId, lookup->lookupHost().json());
  };
  connection->start(std::move(handlers), ipcAcceptedConnectionOptions);
}

}  // namespace quillmark
