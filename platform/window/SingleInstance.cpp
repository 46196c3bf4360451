#include "platform/window/SingleInstance.h"

#include "platform/ipc/PeerCredentials.h"

#include <QDataStream>
#include <QDir>
#include <QSocketNotifier>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>

namespace quillmark {

namespace {

// A folder of ours with mode 0700; false when it exists as anything else.
bool ensurePrivateFolder(const std::filesystem::path& folder) {
  ::mkdir(folder.c_str(), 0700);
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0) return false;
  return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

bool socketAddress(const std::filesystem::path& path, sockaddr_un& address) {
  const std::string text = path.string();
  address = {};
  address.sun_family = AF_UNIX;
  if (text.empty() || text.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return true;
}

struct Descriptor {
  int value;
  explicit Descriptor(int descriptor) : value(descriptor) {}
  ~Descriptor() {
    if (value >= 0) ::close(value);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
};

// Waits until `events` are possible on the descriptor, at most until `deadline`.
bool waitFor(int descriptor, short events, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd entry{descriptor, events, 0};
    const int ready = ::poll(&entry, 1, int(std::max<std::int64_t>(left.count(), 0)));
    if (ready > 0) return (entry.revents & events) != 0;
    if (ready == 0 || errno != EINTR) return false;
  }
}

// One accepted peer, read until its arguments are whole; then answered and
// closed.
class Connection : public QObject {
 public:
  Connection(int descriptor, SingleInstance& owner)
      : QObject(&owner), m_descriptor(descriptor), m_owner(owner),
        m_notifier(descriptor, QSocketNotifier::Read) {
    connect(&m_notifier, &QSocketNotifier::activated, this, [this] { readAvailable(); });
  }
  ~Connection() override { ::close(m_descriptor); }

 private:
  void readAvailable() {
    char chunk[4096];
    for (;;) {
      const ssize_t count = ::recv(m_descriptor, chunk, sizeof chunk, MSG_DONTWAIT);
      if (count > 0) {
        m_received.append(chunk, qsizetype(count));
        continue;
      }
      if (count < 0 && errno == EINTR) continue;
      if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      // The peer went before its arguments were whole.
      finish();
      return;
    }
    QDataStream stream(m_received);
    QStringList arguments;
    stream >> arguments;
    if (stream.status() != QDataStream::Ok) return;  // not all there yet
    ::send(m_descriptor, "1", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    finish();
    if (m_owner.onArguments) m_owner.onArguments(arguments);
  }

  void finish() {
    m_notifier.setEnabled(false);
    deleteLater();
  }

  int m_descriptor;
  SingleInstance& m_owner;
  QSocketNotifier m_notifier;
  QByteArray m_received;
};

// Whether nothing listens on the socket at `address`: a connection refused
// says its instance has ended. A stopped or busy instance still takes the
// connection (or, with its queue full, asks to wait), so its socket stays.
bool refusesConnections(const sockaddr_un& address) {
  const Descriptor probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (probe.value < 0) return false;
  return ::connect(probe.value, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 &&
         errno == ECONNREFUSED;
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

SingleInstance::~SingleInstance() {
  closeListener();
}

SingleInstance::Forwarding SingleInstance::forwardToRunningInstance(const QStringList& arguments,
                                                                    int timeoutMilliseconds) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
  sockaddr_un address;
  if (!socketAddress(m_socketPath, address)) return Forwarding::noInstance;
  // Non-blocking, so that a listener whose queue is full refuses at once
  // instead of holding this start until it accepts.
  const Descriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (socket.value < 0) return Forwarding::noInstance;
  if (::connect(socket.value, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    return errno == EAGAIN ? Forwarding::notResponding : Forwarding::noInstance;
  const std::optional<PeerCredentials> peer = peerCredentials(socket.value);
  if (!peer || peer->uid != ::getuid()) return Forwarding::noInstance;
  QByteArray payload;
  QDataStream stream(&payload, QIODevice::WriteOnly);
  stream << arguments;
  qsizetype sent = 0;
  while (sent < payload.size()) {
    if (!waitFor(socket.value, POLLOUT, deadline)) return Forwarding::notResponding;
    const ssize_t count = ::send(socket.value, payload.constData() + sent,
                                 std::size_t(payload.size() - sent), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (count < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)
      return Forwarding::notResponding;
    if (count > 0) sent += count;
  }
  // The listener answers one byte once it took the arguments.
  char answer = 0;
  return waitFor(socket.value, POLLIN, deadline) &&
                 ::recv(socket.value, &answer, 1, MSG_DONTWAIT) == 1 && answer == '1'
             ? Forwarding::handedOver
             : Forwarding::notResponding;
}

bool SingleInstance::listen() {
  closeListener();
  const std::filesystem::path folder = m_socketPath.parent_path();
  if (!ensurePrivateFolder(folder)) return false;
  sockaddr_un address;
  if (!socketAddress(m_socketPath, address)) return false;
  // Two starts at once must not both find a socket left behind, each remove
  // it and each bind a socket of its own: the check and the bind are one step.
  const Descriptor lock(
      ::open((folder / "instance.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (lock.value < 0) return false;
  while (::flock(lock.value, LOCK_EX) != 0)
    if (errno != EINTR) return false;
  const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (listener < 0) return false;
  const auto bindTo = [&] {
    return ::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  };
  // A socket left by an instance that ended without removing it.
  if (!bindTo() && !(errno == EADDRINUSE && refusesConnections(address) &&
                     ::unlink(m_socketPath.c_str()) == 0 && bindTo())) {
    ::close(listener);
    return false;
  }
  struct stat bound {};
  if (::lstat(m_socketPath.c_str(), &bound) != 0) {
    ::close(listener);
    return false;
  }
  ::chmod(m_socketPath.c_str(), 0600);
  if (::listen(listener, 16) != 0) {
    ::close(listener);
    ::unlink(m_socketPath.c_str());
    return false;
  }
  m_listener = listener;
  m_boundDevice = bound.st_dev;
  m_boundInode = bound.st_ino;
  m_notifier = std::make_unique<QSocketNotifier>(listener, QSocketNotifier::Read);
  connect(m_notifier.get(), &QSocketNotifier::activated, this,
          &SingleInstance::acceptConnections);
  return true;
}

void SingleInstance::closeListener() {
  if (m_listener < 0) return;
  m_notifier.reset();
  // Removed while still listening: no later start can have taken the path
  // over from a socket that accepts.
  struct stat current {};
  if (::lstat(m_socketPath.c_str(), &current) == 0 && current.st_dev == m_boundDevice &&
      current.st_ino == m_boundInode)
    ::unlink(m_socketPath.c_str());
  ::close(m_listener);
  m_listener = -1;
}

void SingleInstance::acceptConnections() {
  for (;;) {
    const int accepted = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (accepted < 0) {
      if (errno == EINTR) continue;
      return;
    }
    const std::optional<PeerCredentials> peer = peerCredentials(accepted);
    if (!peer || peer->uid != ::getuid()) {
      ::close(accepted);
      continue;
    }
    new Connection(accepted, *this);
  }
}

}  // namespace quillmark
