#pragma once

// One end of a stream connection between two of our programs. Each end first
// sends a hello frame naming its protocol; after that, frames carry requests
// (answered by exactly one reply with the same request id), replies and one-way
// messages.
//
// A started connection has a reader thread of its own. Every callback runs on
// it, one at a time and in the order the frames arrived: the handlers given to
// start() and the reply handlers of requests. Callbacks must be brief and must
// not throw (a throwing callback invalidates the connection); work that touches
// the main thread's state hops there itself (runOnMainThread). Sending is safe
// from any thread; a send blocks until the bytes are in the socket, and
// invalidate() unblocks it.
//
// The reader thread keeps the connection alive until it has reported the
// invalidation; it then drops the handlers, so handlers may hold the
// connection without a cycle outliving it. Like any channel here, a connection
// ends only by invalidation (by either end, a failure, or a refused peer).

#include "platform/base/Expected.h"
#include "platform/ipc/IpcError.h"
#include "platform/ipc/IpcInvalidationReason.h"
#include "platform/ipc/IpcMessage.h"
#include "platform/ipc/IpcProtocol.h"
#include "platform/ipc/IpcRequestFailure.h"
#include "platform/ipc/PeerCredentials.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

namespace quillmark {

struct IpcFrameHeader;

// How one end treats a peer that is slow, silent or not yet admitted, for the
// accepting end of a socket that any process of our user can reach.
struct IpcConnectionOptions {
  // From the start of the connection until the peer's hello has come whole;
  // zero is no bound.
  std::chrono::milliseconds hello{0};
  // From the first byte of a frame until its last; zero is no bound.
  std::chrono::milliseconds frame{0};
  // Our hello goes out only once the peer's has been admitted (admitPeer), so
  // a peer that is refused then sees what a peer refused at once sees.
  bool helloAfterAdmission = false;
};

class IpcConnection : public std::enable_shared_from_this<IpcConnection> {
  struct Passkey {};

 public:
  struct Handlers {
    // Requests (answer with sendReply and the message's request id) and
    // one-way messages.
    std::function<void(IpcMessage message)> onMessage;
    // The peer's hello named our protocol and version.
    std::function<void()> onReady;
    // Once, after every pending request has been failed; the last callback.
    std::function<void(IpcInvalidationReason reason)> onInvalidated;
    // Checks the process that sent the peer's hello (helloSender) before
    // onReady; false ends the connection with peerRejected. This is how the
    // connecting end checks a server whose listening socket another process
    // (the service manager) made, where peer() names that process instead.
    std::function<bool(const std::optional<PeerCredentials>& sender)> admitPeer;
  };
  using Options = IpcConnectionOptions;
  // Called exactly once: with the reply's payload, or with why none came.
  using ReplyHandler = std::function<void(Expected<std::string, IpcRequestFailure> reply)>;

  // Connects to a listening socket. The connection is not started: check
  // peer() first, then start() it. Fails with connectFailed when nobody listens.
  static Expected<std::shared_ptr<IpcConnection>, IpcError> connect(
      const std::filesystem::path& socketPath, IpcProtocol protocol);
  // Takes ownership of a connected stream socket.
  static std::shared_ptr<IpcConnection> adopt(int socketDescriptor, IpcProtocol protocol);
  // Two connected ends (socketpair) speaking `protocol`, for in-process use.
  static Expected<std::pair<std::shared_ptr<IpcConnection>, std::shared_ptr<IpcConnection>>,
                  IpcError>
  pair(const IpcProtocol& protocol);

  IpcConnection(Passkey, int socketDescriptor, IpcProtocol protocol);
  ~IpcConnection();
  IpcConnection(const IpcConnection&) = delete;
  IpcConnection& operator=(const IpcConnection&) = delete;

  const IpcProtocol& protocol() const { return m_protocol; }
  // SO_PEERCRED, read when the socket was connected or adopted: the
  // connecting process on an accepting end, the process that made the
  // listening socket on a connecting end.
  const std::optional<PeerCredentials>& peer() const { return m_peer; }
  // The process that wrote the peer's hello, as the kernel attached it to the
  // bytes; nullopt until the hello has arrived. Every later frame must come
  // from that process too.
  std::optional<PeerCredentials> helloSender() const;

  // Sends our hello (or, with helloAfterAdmission, leaves it until the peer
  // is admitted) and starts the reader thread. Only the first call counts.
  // A connection invalidated before it is started reports that at once from
  // its reader thread. A hello or frame over its time limit ends the
  // connection with protocolError; a frame not wholly written by the process
  // that wrote the hello ends it with peerRejected.
  void start(Handlers handlers, Options options = {});
  // Ends the connection: the peer sees it closed, blocked sends return, and
  // the reader thread fails pending requests and reports `invalidated`
  // (unless another cause came first). Safe from any thread, any number of times.
  void invalidate();

  bool isValid() const;
  std::optional<IpcInvalidationReason> invalidationReason() const;
  // Waits until onInvalidated has returned (or, for a connection never
  // started, until it was invalidated); false when `limit` passed first.
  bool waitUntilInvalidated(std::chrono::milliseconds limit) const;
  // Waits until the peer's hello was accepted (onReady); false when the
  // connection ended first or `limit` passed. A connecting end that checks its
  // peer with admitPeer waits here before it sends anything.
  bool waitUntilReady(std::chrono::milliseconds limit) const;

  // Sends a request; `onReply` runs on the reader thread with the reply, or
  // with the invalidation that came first. It runs at once, on this thread,
  // when nothing could be sent (not started, already invalid, too large).
  // Returns the request id, 0 when nothing was sent.
  std::uint64_t sendRequest(std::string_view method, std::string_view payload,
                            ReplyHandler onReply);
  // Sends a request and blocks for its reply for at most `limit`. A reply that
  // comes later is dropped. Never call it on this connection's reader thread
  // (from its callbacks): the reply could not arrive there (wouldDeadlock).
  Expected<std::string, IpcRequestFailure> sendRequestAndWait(std::string_view method,
                                                              std::string_view payload,
                                                              std::chrono::milliseconds limit);
  // Answers a request received in onMessage. False when the connection has
  // ended (the reply is dropped) or the payload is over the limit.
  bool sendReply(std::uint64_t requestId, std::string_view payload);
  bool sendOneWay(std::string_view method, std::string_view payload);

 private:
  void readLoop(Handlers handlers, Options options);
  IpcInvalidationReason receiveFrames(Handlers& handlers, const Options& options);
  bool writeHello();
  void finish(IpcInvalidationReason reason, Handlers& handlers);
  bool writeFrame(const IpcFrameHeader& header, std::string_view method, std::string_view payload);
  void fail(IpcInvalidationReason reason);
  bool abandonRequest(std::uint64_t requestId);

  const int m_descriptor;
  const IpcProtocol m_protocol;
  const std::optional<PeerCredentials> m_peer;

  mutable std::mutex m_mutex;
  mutable std::condition_variable m_reported;
  bool m_started = false;
  bool m_finished = false;  // the invalidation has been reported
  bool m_ready = false;
  std::optional<PeerCredentials> m_helloSender;
  std::optional<IpcInvalidationReason> m_reason;
  std::thread::id m_readerThread;
  std::uint64_t m_nextRequestId = 1;
  std::map<std::uint64_t, ReplyHandler> m_pending;

  std::mutex m_writeMutex;
  bool m_helloSent = false;  // under m_writeMutex; no other frame goes before it
};

// What our services set on the connections they accept: our programs send
// their hello as they connect and each frame in one write, so a peer that
// takes longer is stalling a reader thread of ours.
inline constexpr IpcConnectionOptions ipcAcceptedConnectionOptions{std::chrono::seconds(10),
                                                                   std::chrono::seconds(30), true};

}  // namespace quillmark
