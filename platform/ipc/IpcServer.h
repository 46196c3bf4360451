#pragma once

// A listening Unix stream socket. Each connection it accepts is handed, not yet
// started, to the accept handler on the server's own accept thread; the
// handler checks the peer (IpcConnection::peer, isTrustedPeer), starts the
// connection and keeps it, or refuses it, and the server then closes it
// without a word: the peer sees refusedByPeer.

#include "platform/base/Expected.h"
#include "platform/ipc/IpcError.h"
#include "platform/ipc/IpcProtocol.h"

#include <filesystem>
#include <functional>
#include <memory>

namespace quillmark {

class IpcConnection;

class IpcServer {
 public:
  // True admits: the handler has started the connection and holds it.
  using AcceptHandler = std::function<bool(const std::shared_ptr<IpcConnection>& connection)>;

  // Binds and listens on `socketPath`, whose folder must be a private folder of
  // this user (owned by the real user id, no access for group or others). A
  // socket of ours that nobody listens on any more is replaced; a live server
  // (pathInUse), anything else in the way (pathOccupied) and a path too long
  // for a socket address (invalidPath) are refused. Connections wait in the
  // backlog until start().
  static Expected<std::unique_ptr<IpcServer>, IpcError> listen(
      const std::filesystem::path& socketPath, IpcProtocol protocol);
  // Takes ownership of a socket that already listens (one passed by the
  // service manager); stop() leaves its path alone.
  static Expected<std::unique_ptr<IpcServer>, IpcError> adopt(int listeningDescriptor,
                                                              IpcProtocol protocol);

  ~IpcServer();
  IpcServer(const IpcServer&) = delete;
  IpcServer& operator=(const IpcServer&) = delete;

  // Empty for an adopted socket.
  const std::filesystem::path& socketPath() const;
  const IpcProtocol& protocol() const;

  // Starts accepting. Only the first call counts.
  void start(AcceptHandler onAccept);
  // Stops accepting for good, closes the listening socket and removes its path
  // when it is still ours. Connections already admitted are the handler's to
  // end. Safe from the accept handler itself and idempotent.
  void stop();

 private:
  struct State;
  explicit IpcServer(std::shared_ptr<State> state);
  std::shared_ptr<State> m_state;
};

}  // namespace quillmark
