#pragma once

// Internal to platform/ipc: an owned descriptor and whole reads and writes.

#include "platform/ipc/PeerCredentials.h"

#include <sys/types.h>
#include <sys/uio.h>

#include <chrono>
#include <cstddef>
#include <optional>

namespace quillmark::ipc_detail {

class SocketDescriptor {
 public:
  SocketDescriptor() = default;
  explicit SocketDescriptor(int descriptor) : m_descriptor(descriptor) {}
  SocketDescriptor(SocketDescriptor&& other) noexcept : m_descriptor(other.release()) {}
  SocketDescriptor& operator=(SocketDescriptor&& other) noexcept;
  SocketDescriptor(const SocketDescriptor&) = delete;
  SocketDescriptor& operator=(const SocketDescriptor&) = delete;
  ~SocketDescriptor();

  int get() const { return m_descriptor; }
  bool isOpen() const { return m_descriptor >= 0; }
  int release();
  void reset();

 private:
  int m_descriptor = -1;
};

enum class ReadOutcome {
  complete = 0,
  endOfFile = 1,
  failed = 2,
  timedOut = 3,     // the deadline passed first
  otherSender = 4,  // some of the bytes came from another process
};

// Who wrote a run of bytes: the kernel attaches the writer's credentials
// (SO_PASSCRED) to what it hands over, and never hands over the bytes of two
// writers in one piece.
struct ByteSender {
  bool seen = false;  // a piece has arrived; `credentials` are its writer's
  std::optional<PeerCredentials> credentials;
};

// Reads exactly `length` bytes. endOfFile only when the stream ended before the
// first byte; an end in the middle is failed (with errno ECONNRESET). With
// `sender`, the first piece's writer is stored there (unless one was seen
// before) and every piece must come from that writer, else otherSender. With
// a deadline, timedOut once it passes before the last byte.
ReadOutcome readFully(int descriptor, void* buffer, std::size_t length,
                      ByteSender* sender = nullptr,
                      std::optional<std::chrono::steady_clock::time_point> deadline = {});

// Waits until the descriptor has bytes or an end to read, or the deadline
// passes (false); no deadline waits as long as it takes.
bool waitReadable(int descriptor, std::optional<std::chrono::steady_clock::time_point> deadline);

// Writes every byte of the vectors (which it consumes); false with errno set
// when the peer is gone or the socket was shut down. Never raises SIGPIPE.
bool writeFully(int descriptor, iovec* vectors, int count);

}  // namespace quillmark::ipc_detail
