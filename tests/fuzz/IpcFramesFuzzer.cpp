// Frames from a peer: the bytes arrive on a connected socket whose other end
// is an IpcConnection's reader. Whatever comes, the connection ends by
// invalidating itself, without a crash, a hang or memory beyond the frame
// limit. Header decoding is also checked against its encoding.

#include "platform/ipc/IpcConnection.h"
#include "platform/ipc/IpcFrame.h"
#include "tests/fuzz/FuzzSupport.h"

#include <sys/socket.h>

#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::signal(SIGPIPE, SIG_IGN);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillmark;
  if (size >= ipcFrameHeaderBytes) {
    const IpcFrameHeader header = IpcFrameHeader::decode(data);
    if (header.check() == IpcFrameProblem::none) {
      const auto encoded = header.encode();
      fuzz::check(IpcFrameHeader::decode(encoded.data()) == header,
                  "a header does not survive its encoding");
    }
  }
  (void)decodeIpcHelloVersion(
      std::string_view(reinterpret_cast<const char*>(data), std::min<std::size_t>(size, 16)));

  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return 0;
  const auto connection = IpcConnection::adopt(ends[0], IpcProtocol{"fuzz", 1});
  IpcConnection::Handlers handlers;
  handlers.onMessage = [](IpcMessage) {};
  connection->start(std::move(handlers));
  for (std::size_t done = 0; done < size;) {
    const ssize_t sent = ::send(ends[1], data + done, size - done, MSG_NOSIGNAL);
    if (sent <= 0) break;
    done += static_cast<std::size_t>(sent);
  }
  ::shutdown(ends[1], SHUT_WR);
  fuzz::check(connection->waitUntilInvalidated(std::chrono::seconds(10)),
              "the connection did not end after the peer closed");
  ::close(ends[1]);
  return 0;
}
