#include "broker/ActivationSocket.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <charconv>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

namespace quillmark {

namespace {

constexpr int firstPassedDescriptor = 3;

std::optional<long> number(const char* text) {
  if (!text) return std::nullopt;
  const std::string_view view(text);
  long value = 0;
  auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), value);
  if (error != std::errc() || end != view.data() + view.size()) return std::nullopt;
  return value;
}

std::optional<std::filesystem::path> listeningUnixStreamPath(int descriptor) {
  int accepting = 0, type = 0;
  socklen_t length = sizeof accepting;
  if (::getsockopt(descriptor, SOL_SOCKET, SO_ACCEPTCONN, &accepting, &length) != 0 ||
      accepting != 1) {
    return std::nullopt;
  }
  length = sizeof type;
  if (::getsockopt(descriptor, SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_STREAM) {
    return std::nullopt;
  }
  sockaddr_un address{};
  length = sizeof address;
  if (::getsockname(descriptor, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
      address.sun_family != AF_UNIX || length <= offsetof(sockaddr_un, sun_path)) {
    return std::nullopt;
  }
  const std::size_t pathBytes = length - offsetof(sockaddr_un, sun_path);
  // An abstract socket (leading zero byte) has no path to match.
  if (address.sun_path[0] == '\0') return std::nullopt;
  return std::filesystem::path(
      std::string(address.sun_path, ::strnlen(address.sun_path, pathBytes)));
}

}  // namespace

std::vector<ActivationSocket> takeActivationSockets() {
  const auto pid = number(std::getenv("LISTEN_PID"));
  const auto count = number(std::getenv("LISTEN_FDS"));
  ::unsetenv("LISTEN_PID");
  ::unsetenv("LISTEN_FDS");
  ::unsetenv("LISTEN_FDNAMES");
  std::vector<ActivationSocket> sockets;
  if (!pid || *pid != ::getpid() || !count || *count <= 0 || *count > 64) return sockets;
  for (int descriptor = firstPassedDescriptor; descriptor < firstPassedDescriptor + *count;
       ++descriptor) {
    auto path = listeningUnixStreamPath(descriptor);
    if (!path) {
      ::close(descriptor);
      continue;
    }
    ::fcntl(descriptor, F_SETFD, FD_CLOEXEC);
    sockets.push_back(ActivationSocket{descriptor, path->lexically_normal()});
  }
  return sockets;
}

bool listenAsThisProcess(int descriptor) {
  return ::listen(descriptor, SOMAXCONN) == 0;
}

}  // namespace quillmark
