#include "platform/ipc/IpcConnection.h"

#include "platform/ipc/IpcFrame.h"
#include "platform/ipc/SocketDescriptor.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <system_error>
#include <vector>

namespace quillmark {

using ipc_detail::ReadOutcome;
using ipc_detail::SocketDescriptor;

namespace {

// Payloads grow as their bytes arrive, so a peer that announces a large frame
// and sends little makes us hold little; past this much the rest is reserved.
constexpr std::size_t payloadChunkBytes = std::size_t(1) << 20;

// Reads of a frame are given at most this much at a time, so a frame is held
// only as far as its bytes have come.
constexpr std::size_t payloadPieceBytes = 65'536;

// Why a frame could not be read whole. `atStart`: nothing of it had come.
IpcInvalidationReason endOfFrame(ReadOutcome outcome, bool helloReceived, bool atStart) {
  switch (outcome) {
    case ReadOutcome::timedOut:
      // Too slow to be one of our programs at work.
      return IpcInvalidationReason::protocolError;
    case ReadOutcome::otherSender:
      return IpcInvalidationReason::peerRejected;
    case ReadOutcome::complete:
    case ReadOutcome::endOfFile:
    case ReadOutcome::failed:
      break;
  }
  // A peer that refuses us closes without reading our hello, which reaches us
  // as a reset rather than an end of file.
  if (!helloReceived) return IpcInvalidationReason::refusedByPeer;
  return outcome == ReadOutcome::endOfFile && atStart ? IpcInvalidationReason::closedByPeer
                                                      : IpcInvalidationReason::connectionReset;
}

}  // namespace

const char* ipcInvalidationReasonName(IpcInvalidationReason reason) {
  switch (reason) {
    case IpcInvalidationReason::invalidated:
      return "invalidated";
    case IpcInvalidationReason::closedByPeer:
      return "closedByPeer";
    case IpcInvalidationReason::refusedByPeer:
      return "refusedByPeer";
    case IpcInvalidationReason::connectionReset:
      return "connectionReset";
    case IpcInvalidationReason::protocolError:
      return "protocolError";
    case IpcInvalidationReason::frameTooLarge:
      return "frameTooLarge";
    case IpcInvalidationReason::incompatibleProtocol:
      return "incompatibleProtocol";
    case IpcInvalidationReason::peerRejected:
      return "peerRejected";
  }
  return "unknown";
}

Expected<std::shared_ptr<IpcConnection>, IpcError> IpcConnection::connect(
    const std::filesystem::path& socketPath, IpcProtocol protocol) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string& native = socketPath.native();
  if (native.empty() || native.size() >= sizeof address.sun_path) {
    return unexpected(
        makeIpcError(IpcErrorCode::invalidPath, 0, socketPath, "Not usable as a socket address:"));
  }
  std::memcpy(address.sun_path, native.data(), native.size());

  // Non-blocking, so that a server whose backlog is full fails the connect
  // instead of stalling it.
  SocketDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!socket.isOpen()) {
    return unexpected(
        makeIpcError(IpcErrorCode::socketFailed, errno, socketPath, "Could not make a socket for"));
  }
  if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    return unexpected(
        makeIpcError(IpcErrorCode::connectFailed, errno, socketPath, "Could not connect to"));
  }
  int flags = ::fcntl(socket.get(), F_GETFL);
  if (flags < 0 || ::fcntl(socket.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
    return unexpected(
        makeIpcError(IpcErrorCode::socketFailed, errno, socketPath, "Could not configure"));
  }
  return adopt(socket.release(), std::move(protocol));
}

std::shared_ptr<IpcConnection> IpcConnection::adopt(int socketDescriptor, IpcProtocol protocol) {
  return std::make_shared<IpcConnection>(Passkey{}, socketDescriptor, std::move(protocol));
}

Expected<std::pair<std::shared_ptr<IpcConnection>, std::shared_ptr<IpcConnection>>, IpcError>
IpcConnection::pair(const IpcProtocol& protocol) {
  int descriptors[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, descriptors) != 0) {
    return unexpected(
        makeIpcError(IpcErrorCode::socketFailed, errno, {}, "Could not make a socket pair"));
  }
  return std::pair{adopt(descriptors[0], protocol), adopt(descriptors[1], protocol)};
}

IpcConnection::IpcConnection(Passkey, int socketDescriptor, IpcProtocol protocol)
    : m_descriptor(socketDescriptor),
      m_protocol(std::move(protocol)),
      m_peer(peerCredentials(socketDescriptor)) {
  // With the option on our end the kernel attaches our credentials to what we
  // send, and the peer's to what we receive, so each end can tell who wrote
  // the other's hello.
  const int on = 1;
  ::setsockopt(m_descriptor, SOL_SOCKET, SO_PASSCRED, &on, sizeof on);
}

IpcConnection::~IpcConnection() {
  // The reader thread holds the connection while it runs, so nothing reads
  // from the descriptor any more.
  if (m_descriptor >= 0) ::close(m_descriptor);
}

void IpcConnection::start(Handlers handlers, Options options) {
  {
    std::lock_guard lock(m_mutex);
    if (m_started) return;
    m_started = true;
    // An invalidation before the start is reported by the reader thread too.
    m_finished = false;
  }
  // Written before the reader starts and before anyone can send, so the hello
  // is always the first frame (later ones wait for it otherwise).
  if (!options.helloAfterAdmission) writeHello();
  try {
    std::thread reader([self = shared_from_this(), handlers, options]() mutable {
      self->readLoop(std::move(handlers), options);
    });
    reader.detach();
  } catch (const std::system_error&) {
    fail(IpcInvalidationReason::connectionReset);
    finish(IpcInvalidationReason::connectionReset, handlers);
  }
}

void IpcConnection::invalidate() {
  fail(IpcInvalidationReason::invalidated);
}

void IpcConnection::fail(IpcInvalidationReason reason) {
  bool reportNow = false;
  {
    std::lock_guard lock(m_mutex);
    if (!m_reason) m_reason = reason;
    // Without a reader thread nobody else will report.
    if (!m_started && !m_finished) {
      m_finished = true;
      reportNow = true;
    }
  }
  ::shutdown(m_descriptor, SHUT_RDWR);
  if (reportNow) m_reported.notify_all();
}

bool IpcConnection::isValid() const {
  std::lock_guard lock(m_mutex);
  return !m_reason.has_value();
}

std::optional<IpcInvalidationReason> IpcConnection::invalidationReason() const {
  std::lock_guard lock(m_mutex);
  return m_reason;
}

bool IpcConnection::waitUntilInvalidated(std::chrono::milliseconds limit) const {
  std::unique_lock lock(m_mutex);
  return m_reported.wait_for(lock, limit, [this] { return m_finished; });
}

bool IpcConnection::waitUntilReady(std::chrono::milliseconds limit) const {
  std::unique_lock lock(m_mutex);
  m_reported.wait_for(lock, limit, [this] { return m_ready || m_reason.has_value(); });
  return m_ready && !m_reason.has_value();
}

std::optional<PeerCredentials> IpcConnection::helloSender() const {
  std::lock_guard lock(m_mutex);
  return m_helloSender;
}

void IpcConnection::readLoop(Handlers handlers, Options options) {
  {
    std::lock_guard lock(m_mutex);
    m_readerThread = std::this_thread::get_id();
  }
  IpcInvalidationReason reason = IpcInvalidationReason::connectionReset;
  try {
    reason = receiveFrames(handlers, options);
  } catch (...) {
    // A callback threw, or a payload could not be held.
    reason = IpcInvalidationReason::invalidated;
  }
  finish(reason, handlers);
}

IpcInvalidationReason IpcConnection::receiveFrames(Handlers& handlers, const Options& options) {
  using Clock = std::chrono::steady_clock;
  const auto deadlineAfter =
      [](std::chrono::milliseconds span) -> std::optional<Clock::time_point> {
    if (span.count() <= 0) return std::nullopt;
    return Clock::now() + span;
  };
  const std::optional<Clock::time_point> helloDeadline = deadlineAfter(options.hello);
  bool helloReceived = false;
  std::optional<PeerCredentials> helloWriter;
  for (;;) {
    // Between frames a peer may stay silent as long as it likes; once a frame
    // has begun it must arrive whole in time, and the hello in its own time.
    std::optional<Clock::time_point> deadline = helloReceived ? std::nullopt : helloDeadline;
    if (!ipc_detail::waitReadable(m_descriptor, deadline))
      return IpcInvalidationReason::protocolError;
    if (const auto frameDeadline = deadlineAfter(options.frame);
        frameDeadline && (!deadline || *frameDeadline < *deadline)) {
      deadline = frameDeadline;
    }
    // Every byte of a frame must come from one process, and after the hello
    // from the one that wrote the hello: a process that shares the socket
    // with the peer (a parent of a child that connected and then ran one of
    // our programs) cannot speak for it.
    ipc_detail::ByteSender sender;
    const auto read = [&](void* buffer, std::size_t length) {
      return ipc_detail::readFully(m_descriptor, buffer, length, &sender, deadline);
    };
    unsigned char headerBytes[ipcFrameHeaderBytes];
    if (auto outcome = read(headerBytes, sizeof headerBytes); outcome != ReadOutcome::complete) {
      return endOfFrame(outcome, helloReceived, true);
    }
    const IpcFrameHeader header = IpcFrameHeader::decode(headerBytes);
    switch (header.check()) {
      case IpcFrameProblem::none:
        break;
      case IpcFrameProblem::tooLarge:
        return IpcInvalidationReason::frameTooLarge;
      case IpcFrameProblem::unknownKind:
      case IpcFrameProblem::malformed:
        return IpcInvalidationReason::protocolError;
    }
    if (helloReceived == (header.kind == IpcMessageKind::hello)) {
      return IpcInvalidationReason::protocolError;
    }
    if (helloReceived && sender.credentials != helloWriter) {
      return IpcInvalidationReason::peerRejected;
    }

    std::string method(header.methodLength, '\0');
    if (auto outcome = read(method.data(), method.size()); outcome != ReadOutcome::complete) {
      return endOfFrame(outcome, helloReceived, false);
    }
    std::string payload;
    std::size_t remaining = header.payloadLength;
    while (remaining > 0) {
      // Memory is taken as the bytes come, never for what a frame merely
      // announces: the whole length is reserved only once a chunk of it is
      // in (pages of a reservation that no byte has reached take no memory,
      // and growing by doubling would copy a large payload over and over).
      const std::size_t filled = payload.size();
      const std::size_t chunk = std::min(remaining, payloadChunkBytes);
      if (filled >= payloadChunkBytes && payload.capacity() < header.payloadLength) {
        payload.reserve(header.payloadLength);
      }
      char piece[payloadPieceBytes];
      const std::size_t wanted = std::min(chunk, sizeof piece);
      if (auto outcome = read(piece, wanted); outcome != ReadOutcome::complete) {
        return endOfFrame(outcome, helloReceived, false);
      }
      payload.append(piece, wanted);
      remaining -= wanted;
    }
    if (helloReceived && sender.credentials != helloWriter) {
      return IpcInvalidationReason::peerRejected;
    }

    switch (header.kind) {
      case IpcMessageKind::hello: {
        auto version = decodeIpcHelloVersion(payload);
        if (method != m_protocol.name || version != m_protocol.version) {
          return IpcInvalidationReason::incompatibleProtocol;
        }
        helloReceived = true;
        helloWriter = sender.credentials;
        {
          std::lock_guard lock(m_mutex);
          m_helloSender = helloWriter;
        }
        if (handlers.admitPeer && !handlers.admitPeer(helloWriter)) {
          return IpcInvalidationReason::peerRejected;
        }
        if (options.helloAfterAdmission && !writeHello()) {
          return IpcInvalidationReason::connectionReset;
        }
        {
          std::lock_guard lock(m_mutex);
          m_ready = true;
        }
        m_reported.notify_all();
        if (handlers.onReady) handlers.onReady();
        break;
      }
      case IpcMessageKind::reply: {
        ReplyHandler onReply;
        {
          std::lock_guard lock(m_mutex);
          auto found = m_pending.find(header.requestId);
          if (found != m_pending.end()) {
            onReply = std::move(found->second);
            m_pending.erase(found);
          }
        }
        // A reply nobody waits for any more (its wait timed out) is dropped.
        if (onReply) onReply(std::move(payload));
        break;
      }
      case IpcMessageKind::request:
      case IpcMessageKind::oneWay:
        if (handlers.onMessage) {
          handlers.onMessage(
              IpcMessage{header.kind, std::move(method), header.requestId, std::move(payload)});
        }
        break;
    }
  }
}

void IpcConnection::finish(IpcInvalidationReason reason, Handlers& handlers) {
  std::map<std::uint64_t, ReplyHandler> pending;
  IpcInvalidationReason final = reason;
  {
    std::lock_guard lock(m_mutex);
    if (!m_reason) m_reason = reason;
    final = *m_reason;
    pending.swap(m_pending);
  }
  ::shutdown(m_descriptor, SHUT_RDWR);
  // Callbacks that throw here could stop nothing more; they are contained.
  for (auto& [requestId, onReply] : pending) {
    try {
      onReply(unexpected(IpcRequestFailure{IpcRequestFailure::Kind::invalidated, final}));
    } catch (...) {
    }
  }
  try {
    if (handlers.onInvalidated) handlers.onInvalidated(final);
  } catch (...) {
  }
  handlers = Handlers{};
  pending.clear();
  {
    std::lock_guard lock(m_mutex);
    m_finished = true;
  }
  m_reported.notify_all();
}

bool IpcConnection::writeHello() {
  const std::string version = encodeIpcHelloVersion(m_protocol.version);
  auto hello = ipcFrameHeaderFor(IpcMessageKind::hello, m_protocol.name, 0, version.size());
  if (!hello) {
    fail(IpcInvalidationReason::protocolError);
    return false;
  }
  return writeFrame(*hello, m_protocol.name, version);
}

bool IpcConnection::writeFrame(const IpcFrameHeader& header, std::string_view method,
                               std::string_view payload) {
  const auto headerBytes = header.encode();
  iovec vectors[3] = {
      {const_cast<unsigned char*>(headerBytes.data()), headerBytes.size()},
      {const_cast<char*>(method.data()), method.size()},
      {const_cast<char*>(payload.data()), payload.size()},
  };
  std::lock_guard writeLock(m_writeMutex);
  if (!isValid()) return false;
  if (header.kind == IpcMessageKind::hello) {
    if (m_helloSent) return false;
    m_helloSent = true;
  } else if (!m_helloSent) {
    return false;
  }
  if (!ipc_detail::writeFully(m_descriptor, vectors, 3)) {
    // A peer that is gone left its last frames (its hello, a refusal) for the
    // reader, which names the cause from them; any other failure ends the
    // connection here.
    if (errno != EPIPE && errno != ECONNRESET) fail(IpcInvalidationReason::connectionReset);
    return false;
  }
  return true;
}

std::uint64_t IpcConnection::sendRequest(std::string_view method, std::string_view payload,
                                         ReplyHandler onReply) {
  std::optional<IpcRequestFailure> refusal;
  std::uint64_t requestId = 0;
  {
    std::lock_guard lock(m_mutex);
    if (!m_started) {
      refusal = IpcRequestFailure{IpcRequestFailure::Kind::notStarted, m_reason};
    } else if (m_reason) {
      refusal = IpcRequestFailure{IpcRequestFailure::Kind::invalidated, m_reason};
    } else {
      requestId = m_nextRequestId++;
    }
  }
  std::optional<IpcFrameHeader> header;
  if (!refusal) {
    header = ipcFrameHeaderFor(IpcMessageKind::request, method, requestId, payload.size());
    if (!header) refusal = IpcRequestFailure{IpcRequestFailure::Kind::tooLarge, std::nullopt};
  }
  if (refusal) {
    onReply(unexpected(*refusal));
    return 0;
  }
  {
    std::lock_guard lock(m_mutex);
    if (m_reason) {
      refusal = IpcRequestFailure{IpcRequestFailure::Kind::invalidated, m_reason};
    } else {
      // Registered before the frame is written, so its reply always finds it;
      // the reader's finish fails it when the connection ends.
      m_pending.emplace(requestId, std::move(onReply));
    }
  }
  if (refusal) {
    onReply(unexpected(*refusal));
    return 0;
  }
  writeFrame(*header, method, payload);
  return requestId;
}

bool IpcConnection::abandonRequest(std::uint64_t requestId) {
  std::lock_guard lock(m_mutex);
  return m_pending.erase(requestId) > 0;
}

Expected<std::string, IpcRequestFailure> IpcConnection::sendRequestAndWait(
    std::string_view method, std::string_view payload, std::chrono::milliseconds limit) {
  {
    std::lock_guard lock(m_mutex);
    if (m_started && !m_finished && m_readerThread == std::this_thread::get_id()) {
      return unexpected(IpcRequestFailure{IpcRequestFailure::Kind::wouldDeadlock, std::nullopt});
    }
  }
  struct Waiter {
    std::mutex mutex;
    std::condition_variable arrived;
    std::optional<Expected<std::string, IpcRequestFailure>> result;
  };
  auto waiter = std::make_shared<Waiter>();
  const std::uint64_t requestId =
      sendRequest(method, payload, [waiter](Expected<std::string, IpcRequestFailure> reply) {
        {
          std::lock_guard lock(waiter->mutex);
          waiter->result.emplace(std::move(reply));
        }
        waiter->arrived.notify_all();
      });
  std::unique_lock lock(waiter->mutex);
  if (!waiter->arrived.wait_for(lock, limit, [&] { return waiter->result.has_value(); })) {
    lock.unlock();
    // When the entry is gone the reply handler has run or is running.
    if (requestId != 0 && abandonRequest(requestId)) {
      return unexpected(IpcRequestFailure{IpcRequestFailure::Kind::timedOut, std::nullopt});
    }
    lock.lock();
    waiter->arrived.wait(lock, [&] { return waiter->result.has_value(); });
  }
  return std::move(*waiter->result);
}

bool IpcConnection::sendReply(std::uint64_t requestId, std::string_view payload) {
  auto header = ipcFrameHeaderFor(IpcMessageKind::reply, {}, requestId, payload.size());
  if (!header) return false;
  {
    std::lock_guard lock(m_mutex);
    if (!m_started) return false;
  }
  return writeFrame(*header, {}, payload);
}

bool IpcConnection::sendOneWay(std::string_view method, std::string_view payload) {
  auto header = ipcFrameHeaderFor(IpcMessageKind::oneWay, method, 0, payload.size());
  if (!header) return false;
  {
    std::lock_guard lock(m_mutex);
    if (!m_started) return false;
  }
  return writeFrame(*header, method, payload);
}

}  // namespace quillmark
