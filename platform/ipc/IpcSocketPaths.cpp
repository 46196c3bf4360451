#include "platform/ipc/IpcSocketPaths.h"

#include "platform/files/StandardLocations.h"

#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace quillmark {

namespace {

Expected<std::filesystem::path, IpcError> socketFolder() {
  auto folder = runtimeFolder();
  if (!folder) {
    return unexpected(makeIpcError(IpcErrorCode::locationUnavailable, folder.error().errorNumber,
                                   folder.error().path, "No private runtime folder:"));
  }
  return *folder;
}

bool isPlainName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

}  // namespace

Expected<std::filesystem::path, IpcError> ipcSocketFolder() {
  return socketFolder();
}

std::filesystem::path instanceSocketPath() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::filesystem::path base;
  if (runtime && *runtime) {
    base = runtime;
  } else {
    const char* temporary = std::getenv("TMPDIR");
    base = temporary && *temporary ? std::filesystem::path(temporary) : "/tmp";
  }
  return base / ("quillmark-" + std::to_string(::getuid())) / "instance.sock";
}

Expected<std::filesystem::path, IpcError> ipcServiceSocketPath(std::string_view serviceName) {
  if (!isPlainName(serviceName)) {
    return unexpected(makeIpcError(IpcErrorCode::invalidPath, 0, std::string(serviceName),
                                   "Not a service name:"));
  }
  auto folder = socketFolder();
  if (!folder) return folder;
  return *folder / std::string(serviceName);
}

Expected<std::filesystem::path, IpcError> ipcUniqueSocketPath(std::string_view prefix) {
  if (!isPlainName(prefix)) {
    return unexpected(
        makeIpcError(IpcErrorCode::invalidPath, 0, std::string(prefix), "Not a socket prefix:"));
  }
  unsigned char bytes[16];
  std::size_t filled = 0;
  while (filled < sizeof bytes) {
    ssize_t count = ::getrandom(bytes + filled, sizeof bytes - filled, 0);
    if (count < 0) {
      if (errno == EINTR) continue;
      return unexpected(
          makeIpcError(IpcErrorCode::socketFailed, errno, {}, "No random bytes for a socket name"));
    }
    filled += static_cast<std::size_t>(count);
  }
  static constexpr char digits[] = "0123456789abcdef";
  std::string name(prefix);
  name += '-';
  for (unsigned char byte : bytes) {
    name += digits[byte >> 4];
    name += digits[byte & 0xf];
  }
  name += ".socket";
  auto folder = socketFolder();
  if (!folder) return folder;
  return *folder / name;
}

}  // namespace quillmark
