#include "shared/automation/AutomationAppListener.h"

#include "platform/coding/Json.h"
#include "platform/ipc/IpcConnection.h"
#include "platform/ipc/IpcServer.h"
#include "platform/ipc/IpcSocketPaths.h"
#include "shared/automation/AutomationFailure.h"
#include "shared/automation/AutomationProtocols.h"
#include "shared/automation/AutomationResponse.h"

#include <unistd.h>

#include <atomic>
#include <vector>

namespace quillmark {

namespace {

// What a connection greeted while every session is taken answers its request
// with: the workspace's own words when it has too many requests running.
std::string busyResponse(std::string_view requestBytes) {
  // The id is near the start of the request: it is read without the rest.
  std::string id;
  try {
    id = jsonStringAt(requestBytes, {"id"}).value_or("");
  } catch (...) {
  }
  return AutomationResponse(
             std::move(id), std::nullopt, {},
             AutomationFailure("DOCUMENT_BUSY", "Wait for an assistant operation to finish.",
                               Committed::no, Retryable::yes))
      .json();
}

}  // namespace

Expected<std::shared_ptr<AutomationAppListener>, IpcError> AutomationAppListener::create(
    AutomationInstallation installation, AutomationRequestHandler handler,
    AutomationInstallationLocation::ExecutableLocator runningExecutable) {
  auto path = ipcUniqueSocketPath(appSocketPrefix);
  if (!path) return unexpected(std::move(path).error());
  auto server = IpcServer::listen(*path, AutomationProtocols::appRequests());
  if (!server) return unexpected(std::move(server).error());
  auto listener = std::make_shared<AutomationAppListener>(
      Passkey{}, std::move(installation), std::move(handler), std::move(runningExecutable));
  listener->m_listener = std::move(*server);
  listener->m_listener->start(
      [weak = std::weak_ptr(listener)](const std::shared_ptr<IpcConnection>& connection) {
        auto self = weak.lock();
        return self && self->shouldAccept(connection);
      });
  return listener;
}

AutomationAppListener::AutomationAppListener(
    Passkey, AutomationInstallation installation, AutomationRequestHandler handler,
    AutomationInstallationLocation::ExecutableLocator runningExecutable)
    : m_location(std::move(installation), std::move(runningExecutable)),
      m_handler(std::move(handler)) {}

AutomationAppListener::~AutomationAppListener() {
  stop();
}

const std::filesystem::path& AutomationAppListener::endpoint() const {
  return m_listener->socketPath();
}

bool AutomationAppListener::shouldAccept(const std::shared_ptr<IpcConnection>& connection) {
  auto installation = m_location.current();
  if (!installation) return false;
  const auto& peer = connection->peer();
  if (!peer || peer->uid != ::getuid()) return false;
  if (!AutomationInstallation::matchesExecutable(peer->pid, installation->helperExecutable())) {
    return false;
  }

  auto session = AutomationAppSession::create(m_handler);
  const Uuid connectionID = Uuid::random();
  {
    std::lock_guard lock(m_lock);
    if (m_stopped || m_connections.size() >= maximumConnections + maximumWaitingConnections) {
      return false;
    }
    m_connections.emplace(connectionID, Entry{connection, session, false});
  }

  std::weak_ptr<IpcConnection> weakConnection = connection;
  const std::weak_ptr<AutomationAppListener> listener = weak_from_this();
  // Set on the reader thread when the hello is admitted, before any message.
  auto busy = std::make_shared<std::atomic<bool>>(false);
  IpcConnection::Handlers handlers;
  handlers.onMessage = [session, weakConnection, busy](IpcMessage message) {
    if (busy->load()) {
      auto strong = weakConnection.lock();
      if (!strong) return;
      if (message.kind == IpcMessageKind::request &&
          message.method == AutomationProtocols::performMethod) {
        strong->sendReply(message.requestId, busyResponse(message.payload));
      }
      // Its place goes to the next connection at once; the reply is already
      // in the socket for the helper to read.
      if (message.method != AutomationProtocols::cancelMethod) strong->invalidate();
      return;
    }
    if (message.kind == IpcMessageKind::request &&
        message.method == AutomationProtocols::performMethod) {
      session->perform(message.payload,
                       [weakConnection, requestId = message.requestId](std::string bytes) {
                         if (auto strong = weakConnection.lock()) {
                           strong->sendReply(requestId, bytes);
                         }
                       });
    } else if (message.kind == IpcMessageKind::oneWay &&
               message.method == AutomationProtocols::cancelMethod) {
      session->cancel(message.payload);
    } else if (auto strong = weakConnection.lock()) {
      // Not a method of the protocol it named in its hello.
      strong->invalidate();
    }
  };
  handlers.onInvalidated = [session, listener, connectionID](IpcInvalidationReason) {
    session->close();
    if (auto strong = listener.lock()) strong->remove(connectionID);
  };
  // A connection takes one of the sessions only once its hello has come from
  // the process checked above, still running the helper: one that shares
  // the socket with it, or stays silent, cannot hold the sessions that real
  // assistants need.
  handlers.admitPeer =
      [listener, connectionID, busy, peer = *peer,
       expected = installation->helperExecutable()](const std::optional<PeerCredentials>& sender) {
        if (!helloCameFromPeer(sender, peer) ||
            !AutomationInstallation::matchesExecutable(sender->pid, expected)) {
          return false;
        }
        auto strong = listener.lock();
        const Admission admission = strong ? strong->takeSession(connectionID) : Admission::refused;
        busy->store(admission == Admission::busy);
        return admission != Admission::refused;
      };
  // Outside the lock: a connection that cannot start reports its end at once.
  connection->start(std::move(handlers), ipcAcceptedConnectionOptions);
  return true;
}

AutomationAppListener::Admission AutomationAppListener::takeSession(const Uuid& connectionID) {
  std::lock_guard lock(m_lock);
  auto found = m_connections.find(connectionID);
  if (m_stopped || found == m_connections.end()) return Admission::refused;
  if (m_sessions >= maximumConnections) return Admission::busy;
  found->second.hasSession = true;
  m_sessions += 1;
  return Admission::session;
}

void AutomationAppListener::remove(const Uuid& connectionID) {
  std::lock_guard lock(m_lock);
  auto found = m_connections.find(connectionID);
  if (found == m_connections.end()) return;
  if (found->second.hasSession) m_sessions -= 1;
  m_connections.erase(found);
}

void AutomationAppListener::stop() {
  decltype(m_connections) connections;
  {
    std::lock_guard lock(m_lock);
    if (m_stopped) return;
    m_stopped = true;
    connections.swap(m_connections);
    m_sessions = 0;
  }
  if (m_listener) m_listener->stop();
  for (auto& [connectionID, entry] : connections) {
    entry.session->close();
    entry.connection->invalidate();
  }
}

}  // namespace quillmark
