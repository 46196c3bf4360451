#include "platform/window/SingleInstance.h"

#include "platform/ipc/PeerCredentials.h"

#include <QDataStream>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>

#include <sys/stat.h>
#include <unistd.h>

namespace quillmark {

namespace {

// A folder of ours with mode 0700; false when it exists as anything else.
bool ensurePrivateFolder(const std::filesystem::path& folder) {
  ::mkdir(folder.c_str(), 0700);
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0) return false;
  return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

}  // namespace

std::filesystem::path SingleInstance::defaultSocketPath() {
  const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
  const std::filesystem::path base = runtime.isEmpty()
                                         ? std::filesystem::path(QDir::tempPath().toStdString())
                                         : std::filesystem::path(runtime.toStdString());
  return base / ("quillmark-" + std::to_string(::getuid())) / "instance.sock";
}

SingleInstance::SingleInstance(std::filesystem::path socketPath, QObject* parent)
    : QObject(parent), m_socketPath(std::move(socketPath)) {}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::forwardToRunningInstance(const QStringList& arguments,
                                              int timeoutMilliseconds) {
  QLocalSocket socket;
  socket.connectToServer(QString::fromStdString(m_socketPath.string()));
  if (!socket.waitForConnected(timeoutMilliseconds)) return false;
  const std::optional<PeerCredentials> peer = peerCredentials(int(socket.socketDescriptor()));
  if (!peer || peer->uid != ::getuid()) return false;
  QByteArray payload;
  QDataStream stream(&payload, QIODevice::WriteOnly);
  stream << arguments;
  socket.write(payload);
  if (!socket.waitForBytesWritten(timeoutMilliseconds)) return false;
  // The listener answers one byte once it took the arguments.
  return socket.waitForReadyRead(timeoutMilliseconds) && socket.read(1) == "1";
}

bool SingleInstance::listen() {
  if (!ensurePrivateFolder(m_socketPath.parent_path())) return false;
  m_server = std::make_unique<QLocalServer>();
  m_server->setSocketOptions(QLocalServer::UserAccessOption);
  const QString name = QString::fromStdString(m_socketPath.string());
  if (!m_server->listen(name)) {
    // A socket left by an instance that ended without removing it.
    QLocalServer::removeServer(name);
    if (!m_server->listen(name)) return false;
  }
  connect(m_server.get(), &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
  return true;
}

void SingleInstance::acceptConnections() {
  while (QLocalSocket* socket = m_server->nextPendingConnection()) {
    socket->setParent(this);
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    const std::optional<PeerCredentials> peer = peerCredentials(int(socket->socketDescriptor()));
    if (!peer || peer->uid != ::getuid()) {
      socket->abort();
      continue;
    }
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
      QDataStream stream(socket->peek(socket->bytesAvailable()));
      QStringList arguments;
      stream >> arguments;
      if (stream.status() != QDataStream::Ok) return;  // not all there yet
      socket->readAll();
      socket->write("1");
      socket->flush();
      if (onArguments) onArguments(arguments);
    });
  }
}

}  // namespace quillmark
