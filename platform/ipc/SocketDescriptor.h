#pragma once

// Internal to platform/ipc: an owned descriptor and whole reads and writes.

#include "platform/ipc/PeerCredentials.h"

#include <sys/types.h>
#include <sys/uio.h>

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

enum class ReadOutcome { complete = 0, endOfFile = 1, failed = 2 };

// Reads exactly `length` bytes. endOfFile only when the stream ended before the
// first byte; an end in the middle is failed (with errno ECONNRESET). With
// `sender`, the credentials the kernel attached to the first bytes (SO_PASSCRED)
// are stored there.
ReadOutcome readFully(int descriptor, void* buffer, std::size_t length,
                      std::optional<PeerCredentials>* sender = nullptr);

// Writes every byte of the vectors (which it consumes); false with errno set
// when the peer is gone or the socket was shut down. Never raises SIGPIPE.
bool writeFully(int descriptor, iovec* vectors, int count);

}  // namespace quillmark::ipc_detail
