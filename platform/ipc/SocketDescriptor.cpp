#include "platform/ipc/SocketDescriptor.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace quillmark::ipc_detail {

SocketDescriptor& SocketDescriptor::operator=(SocketDescriptor&& other) noexcept {
  if (this != &other) {
    reset();
    m_descriptor = other.release();
  }
  return *this;
}

SocketDescriptor::~SocketDescriptor() {
  reset();
}

int SocketDescriptor::release() {
  int descriptor = m_descriptor;
  m_descriptor = -1;
  return descriptor;
}

void SocketDescriptor::reset() {
  if (m_descriptor >= 0) ::close(m_descriptor);
  m_descriptor = -1;
}

namespace {

ssize_t receive(int descriptor, char* bytes, std::size_t length, ByteSender* sender) {
  if (!sender) return ::recv(descriptor, bytes, length, 0);
  iovec vector{bytes, length};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
  msghdr message{};
  message.msg_iov = &vector;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  ssize_t count = ::recvmsg(descriptor, &message, MSG_CMSG_CLOEXEC);
  if (count <= 0) return count;
  std::optional<PeerCredentials> writer;
  for (cmsghdr* header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header)) {
    if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_CREDENTIALS &&
        header->cmsg_len == CMSG_LEN(sizeof(ucred))) {
      ucred credentials{};
      std::memcpy(&credentials, CMSG_DATA(header), sizeof credentials);
      if (credentials.pid > 0) {
        writer = PeerCredentials{credentials.pid, credentials.uid, credentials.gid};
      }
    }
  }
  if (!sender->seen) {
    sender->seen = true;
    sender->credentials = writer;
  } else if (sender->credentials != writer) {
    errno = EPERM;
    return -2;
  }
  return count;
}

}  // namespace

bool waitReadable(int descriptor, std::optional<std::chrono::steady_clock::time_point> deadline) {
  for (;;) {
    int timeout = -1;
    if (deadline) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(
          *deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      timeout = static_cast<int>(std::min<std::int64_t>(left.count(), 60'000));
    }
    pollfd waiting{descriptor, POLLIN, 0};
    const int ready = ::poll(&waiting, 1, timeout);
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return true;  // the read reports the failure
  }
}

ReadOutcome readFully(int descriptor, void* buffer, std::size_t length, ByteSender* sender,
                      std::optional<std::chrono::steady_clock::time_point> deadline) {
  auto* bytes = static_cast<char*>(buffer);
  std::size_t done = 0;
  while (done < length) {
    if (deadline && !waitReadable(descriptor, deadline)) return ReadOutcome::timedOut;
    ssize_t count = receive(descriptor, bytes + done, length - done, sender);
    if (count > 0) {
      done += static_cast<std::size_t>(count);
    } else if (count == 0) {
      if (done == 0) return ReadOutcome::endOfFile;
      errno = ECONNRESET;
      return ReadOutcome::failed;
    } else if (count == -2) {
      return ReadOutcome::otherSender;
    } else if (errno != EINTR) {
      return ReadOutcome::failed;
    }
  }
  return ReadOutcome::complete;
}

bool writeFully(int descriptor, iovec* vectors, int count) {
  while (count > 0) {
    if (vectors->iov_len == 0) {
      ++vectors;
      --count;
      continue;
    }
    msghdr message{};
    message.msg_iov = vectors;
    message.msg_iovlen = static_cast<std::size_t>(count);
    ssize_t written = ::sendmsg(descriptor, &message, MSG_NOSIGNAL);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    auto left = static_cast<std::size_t>(written);
    while (count > 0 && left >= vectors->iov_len) {
      left -= vectors->iov_len;
      ++vectors;
      --count;
    }
    if (count > 0) {
      vectors->iov_base = static_cast<char*>(vectors->iov_base) + left;
      vectors->iov_len -= left;
    }
  }
  return true;
}

}  // namespace quillmark::ipc_detail
