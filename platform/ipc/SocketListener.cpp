#include "platform/ipc/SocketListener.h"

#include "platform/ipc/SocketDescriptor.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

namespace quillmark {

using ipc_detail::SocketDescriptor;

namespace {

bool isHexadecimal(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

bool isUniqueSocketName(std::string_view name, std::string_view prefix) {
  constexpr std::string_view suffix = ".socket";
  constexpr std::size_t digits = 32;
  if (name.size() != prefix.size() + 1 + digits + suffix.size()) return false;
  if (!name.starts_with(prefix) || name[prefix.size()] != '-' || !name.ends_with(suffix)) {
    return false;
  }
  const std::string_view random = name.substr(prefix.size() + 1, digits);
  return std::all_of(random.begin(), random.end(), isHexadecimal);
}

}  // namespace

SocketListener socketListener(const std::filesystem::path& socket) {
  struct stat status {};
  if (::lstat(socket.c_str(), &status) != 0) {
    return {errno == ENOENT ? SocketListenerState::absent : SocketListenerState::unknown, {}};
  }
  if (!S_ISSOCK(status.st_mode) || status.st_uid != ::getuid()) {
    return {SocketListenerState::unknown, {}};
  }
  const std::string text = socket.string();
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (text.size() >= sizeof address.sun_path) return {SocketListenerState::unknown, {}};
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  SocketDescriptor connection(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!connection.isOpen()) return {SocketListenerState::unknown, {}};
  if (::connect(connection.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) ==
      0) {
    return {SocketListenerState::listening, peerCredentials(connection.get())};
  }
  if (errno == ECONNREFUSED) return {SocketListenerState::refused, {}};
  // A full backlog still means somebody listens.
  if (errno == EAGAIN) return {SocketListenerState::listening, {}};
  return {SocketListenerState::unknown, {}};
}

int removeAbandonedSockets(const std::filesystem::path& folder, std::string_view prefix) {
  int removed = 0;
  std::error_code error;
  std::filesystem::directory_iterator entries(folder, error);
  if (error) return 0;
  for (const auto& entry : entries) {
    const std::filesystem::path& path = entry.path();
    if (!isUniqueSocketName(path.filename().string(), prefix)) continue;
    if (socketListener(path).state != SocketListenerState::refused) continue;
    if (::unlink(path.c_str()) == 0) removed += 1;
  }
  return removed;
}

}  // namespace quillmark
