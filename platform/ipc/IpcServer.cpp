#include "platform/ipc/IpcServer.h"

#include "platform/ipc/IpcConnection.h"
#include "platform/ipc/SocketDescriptor.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

namespace quillmark {

using ipc_detail::SocketDescriptor;

struct IpcServer::State {
  SocketDescriptor listening;
  SocketDescriptor wake;  // an eventfd that ends the accept thread's poll
  std::filesystem::path socketPath;
  IpcProtocol protocol;
  // The bound socket's identity, so that stop() removes only our own file.
  std::optional<std::pair<dev_t, ino_t>> boundFile;

  std::mutex mutex;
  bool started = false;
  bool stopped = false;
  std::thread acceptThread;
  std::atomic<bool> stopping = false;

  void acceptLoop(const AcceptHandler& onAccept);
};

namespace {

std::optional<sockaddr_un> socketAddress(const std::filesystem::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string& native = path.native();
  if (native.empty() || native.size() >= sizeof address.sun_path) return std::nullopt;
  std::memcpy(address.sun_path, native.data(), native.size());
  return address;
}

Expected<void, IpcError> checkPrivateFolder(const std::filesystem::path& socketPath) {
  const std::filesystem::path folder = socketPath.parent_path();
  struct stat status {};
  if (::lstat(folder.empty() ? "." : folder.c_str(), &status) != 0) {
    return unexpected(makeIpcError(IpcErrorCode::folderNotPrivate, errno, folder,
                                   "Could not inspect the socket folder"));
  }
  if (!S_ISDIR(status.st_mode) || status.st_uid != ::getuid() || (status.st_mode & 077) != 0) {
    return unexpected(makeIpcError(IpcErrorCode::folderNotPrivate, 0, folder,
                                   "Not a private folder of this user:"));
  }
  return {};
}

enum class Occupant { none = 0, staleSocket = 1, liveServer = 2, other = 3 };

Occupant probe(const std::filesystem::path& path, const sockaddr_un& address) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0)
    return errno == ENOENT ? Occupant::none : Occupant::other;
  if (!S_ISSOCK(status.st_mode) || status.st_uid != ::getuid()) return Occupant::other;
  SocketDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!socket.isOpen()) return Occupant::other;
  if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
    return Occupant::liveServer;
  }
  if (errno == ECONNREFUSED) return Occupant::staleSocket;
  // A full backlog still means somebody listens.
  return errno == EAGAIN ? Occupant::liveServer : Occupant::other;
}

std::optional<std::pair<dev_t, ino_t>> fileIdentity(const std::filesystem::path& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) return std::nullopt;
  return std::pair{status.st_dev, status.st_ino};
}

}  // namespace

Expected<std::unique_ptr<IpcServer>, IpcError> IpcServer::listen(
    const std::filesystem::path& socketPath, IpcProtocol protocol) {
  auto address = socketAddress(socketPath);
  if (!address || !socketPath.has_filename()) {
    return unexpected(
        makeIpcError(IpcErrorCode::invalidPath, 0, socketPath, "Not usable as a socket address:"));
  }
  if (auto folder = checkPrivateFolder(socketPath); !folder) {
    return unexpected(std::move(folder).error());
  }
  switch (probe(socketPath, *address)) {
    case Occupant::none:
      break;
    case Occupant::staleSocket:
      if (::unlink(socketPath.c_str()) != 0 && errno != ENOENT) {
        return unexpected(makeIpcError(IpcErrorCode::pathOccupied, errno, socketPath,
                                       "Could not remove the stale socket"));
      }
      break;
    case Occupant::liveServer:
      return unexpected(
          makeIpcError(IpcErrorCode::pathInUse, 0, socketPath, "A server already listens on"));
    case Occupant::other:
      return unexpected(makeIpcError(IpcErrorCode::pathOccupied, 0, socketPath,
                                     "Refusing to replace what is at"));
  }

  SocketDescriptor listening(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!listening.isOpen()) {
    return unexpected(
        makeIpcError(IpcErrorCode::socketFailed, errno, socketPath, "Could not make a socket for"));
  }
  // The socket file takes its mode from the socket at bind time.
  ::fchmod(listening.get(), 0600);
  if (::bind(listening.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
    // Someone else bound the path since the probe.
    return unexpected(
        makeIpcError(errno == EADDRINUSE ? IpcErrorCode::pathInUse : IpcErrorCode::socketFailed,
                     errno, socketPath, "Could not bind"));
  }
  auto identity = fileIdentity(socketPath);
  if (::listen(listening.get(), SOMAXCONN) != 0) {
    int error = errno;
    ::unlink(socketPath.c_str());
    return unexpected(
        makeIpcError(IpcErrorCode::socketFailed, error, socketPath, "Could not listen on"));
  }
  auto state = std::make_shared<State>();
  state->listening = std::move(listening);
  state->socketPath = socketPath;
  state->protocol = std::move(protocol);
  state->boundFile = identity;
  state->wake = SocketDescriptor(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!state->wake.isOpen()) {
    int error = errno;
    ::unlink(socketPath.c_str());
    return unexpected(makeIpcError(IpcErrorCode::socketFailed, error, socketPath,
                                   "Could not make the wake-up descriptor for"));
  }
  return std::unique_ptr<IpcServer>(new IpcServer(std::move(state)));
}

Expected<std::unique_ptr<IpcServer>, IpcError> IpcServer::adopt(int listeningDescriptor,
                                                                IpcProtocol protocol) {
  SocketDescriptor listening(listeningDescriptor);
  int accepting = 0, domain = 0, type = 0;
  socklen_t length = sizeof(int);
  bool suitable =
      ::getsockopt(listening.get(), SOL_SOCKET, SO_ACCEPTCONN, &accepting, &length) == 0 &&
      accepting == 1;
  length = sizeof(int);
  suitable = suitable &&
             ::getsockopt(listening.get(), SOL_SOCKET, SO_DOMAIN, &domain, &length) == 0 &&
             domain == AF_UNIX;
  length = sizeof(int);
  suitable = suitable && ::getsockopt(listening.get(), SOL_SOCKET, SO_TYPE, &type, &length) == 0 &&
             type == SOCK_STREAM;
  if (!suitable) {
    return unexpected(makeIpcError(IpcErrorCode::socketFailed, 0, {},
                                   "The descriptor is not a listening Unix stream socket"));
  }
  int flags = ::fcntl(listening.get(), F_GETFL);
  if (flags < 0 || ::fcntl(listening.get(), F_SETFL, flags | O_NONBLOCK) != 0 ||
      ::fcntl(listening.get(), F_SETFD, FD_CLOEXEC) != 0) {
    return unexpected(makeIpcError(IpcErrorCode::socketFailed, errno, {},
                                   "Could not configure the listening socket"));
  }
  auto state = std::make_shared<State>();
  state->listening = std::move(listening);
  state->protocol = std::move(protocol);
  state->wake = SocketDescriptor(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!state->wake.isOpen()) {
    return unexpected(makeIpcError(IpcErrorCode::socketFailed, errno, {},
                                   "Could not make the wake-up descriptor"));
  }
  return std::unique_ptr<IpcServer>(new IpcServer(std::move(state)));
}

IpcServer::IpcServer(std::shared_ptr<State> state) : m_state(std::move(state)) {}

IpcServer::~IpcServer() {
  stop();
}

const std::filesystem::path& IpcServer::socketPath() const {
  return m_state->socketPath;
}

const IpcProtocol& IpcServer::protocol() const {
  return m_state->protocol;
}

void IpcServer::start(AcceptHandler onAccept) {
  std::lock_guard lock(m_state->mutex);
  if (m_state->started || m_state->stopped) return;
  m_state->started = true;
  // The thread shares the state, so a handler that destroys the server
  // (stop() from the accept thread cannot join) leaves it valid.
  m_state->acceptThread = std::thread(
      [state = m_state, onAccept = std::move(onAccept)] { state->acceptLoop(onAccept); });
}

void IpcServer::stop() {
  std::thread acceptThread;
  {
    std::lock_guard lock(m_state->mutex);
    if (m_state->stopped) return;
    m_state->stopped = true;
    acceptThread = std::move(m_state->acceptThread);
  }
  m_state->stopping = true;
  const std::uint64_t one = 1;
  [[maybe_unused]] ssize_t written = ::write(m_state->wake.get(), &one, sizeof one);
  bool threadGone = true;
  if (acceptThread.joinable()) {
    if (acceptThread.get_id() == std::this_thread::get_id()) {
      acceptThread.detach();
      threadGone = false;
    } else {
      acceptThread.join();
    }
  }
  if (m_state->boundFile && fileIdentity(m_state->socketPath) == m_state->boundFile) {
    ::unlink(m_state->socketPath.c_str());
  }
  // New connects are refused from here on; connections still waiting in the
  // backlog are closed with the socket. An adopted socket is the service
  // manager's too: shut down, it would refuse every later connect instead of
  // starting us again, so it is only closed.
  if (!m_state->socketPath.empty()) ::shutdown(m_state->listening.get(), SHUT_RDWR);
  if (threadGone) m_state->listening.reset();
}

void IpcServer::State::acceptLoop(const AcceptHandler& onAccept) {
  while (!stopping) {
    pollfd descriptors[2] = {{listening.get(), POLLIN, 0}, {wake.get(), POLLIN, 0}};
    if (::poll(descriptors, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (descriptors[1].revents != 0 || stopping) return;
    if ((descriptors[0].revents & (POLLERR | POLLNVAL)) != 0) return;
    int accepted = ::accept4(listening.get(), nullptr, nullptr, SOCK_CLOEXEC);
    if (accepted < 0) {
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        // Out of descriptors or memory: let a little time pass rather than spin.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      continue;
    }
    auto connection = IpcConnection::adopt(accepted, protocol);
    bool admitted = false;
    if (!stopping) {
      try {
        admitted = onAccept && onAccept(connection);
      } catch (...) {
        admitted = false;
      }
    }
    if (!admitted) connection->invalidate();
  }
}

}  // namespace quillmark
