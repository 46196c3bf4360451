#include "platform/ipc/PeerCredentials.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <system_error>

namespace quillmark {

namespace {

std::optional<std::filesystem::path> resolved(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::path result = std::filesystem::weakly_canonical(path, error);
  if (error) return std::nullopt;
  return result;
}

}  // namespace

std::optional<PeerCredentials> peerCredentials(int socketDescriptor) {
  ucred credentials{};
  socklen_t length = sizeof credentials;
  if (::getsockopt(socketDescriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 ||
      length != sizeof credentials || credentials.pid <= 0) {
    return std::nullopt;
  }
  return PeerCredentials{credentials.pid, credentials.uid, credentials.gid};
}

namespace {

constexpr std::string_view deletedMark = " (deleted)";

bool sameFile(const struct stat& one, const struct stat& other) {
  return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

}  // namespace

std::optional<ProcessImage> processImage(pid_t pid) {
  if (pid <= 0) return std::nullopt;
  const std::string link = "/proc/" + std::to_string(pid) + "/exe";
  char buffer[4096];
  ssize_t length = ::readlink(link.c_str(), buffer, sizeof buffer);
  // A full buffer may have been cut short.
  if (length < 1 || static_cast<std::size_t>(length) >= sizeof buffer) return std::nullopt;
  const std::string text(buffer, static_cast<std::size_t>(length));
  // The link itself leads to the running file, wherever its name went.
  struct stat running {};
  const bool known = ::stat(link.c_str(), &running) == 0;
  struct stat named {};
  const bool present = ::stat(text.c_str(), &named) == 0;
  if (present && (!known || sameFile(running, named))) {
    auto path = resolved(std::filesystem::path(text));
    if (!path) return std::nullopt;
    return ProcessImage{*path, false};
  }
  std::string_view original(text);
  if (original.ends_with(deletedMark)) original.remove_suffix(deletedMark.size());
  if (original.empty()) return std::nullopt;
  auto path = resolved(std::filesystem::path(std::string(original)));
  if (!path) return std::nullopt;
  return ProcessImage{*path, true};
}

std::optional<std::filesystem::path> processExecutable(pid_t pid) {
  auto image = processImage(pid);
  if (!image) return std::nullopt;
  return std::move(image->path);
}

bool isProtectedExecutable(const std::filesystem::path& file) {
  struct stat status {};
  if (::stat(file.c_str(), &status) != 0) return false;
  if (!S_ISREG(status.st_mode)) return false;
  if (status.st_uid != ::getuid() && status.st_uid != 0) return false;
  return (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool processRanExecutable(pid_t pid, const std::filesystem::path& executable) {
  auto running = processExecutable(pid);
  if (!running || executable.empty()) return false;
  auto expected = resolved(executable);
  return expected && *running == *expected;
}

bool processRunsExecutable(pid_t pid, const std::filesystem::path& expectedExecutable) {
  return processRanExecutable(pid, expectedExecutable) && isProtectedExecutable(expectedExecutable);
}

bool helloCameFromPeer(const std::optional<PeerCredentials>& helloSender,
                       const std::optional<PeerCredentials>& peer) {
  return helloSender && peer && helloSender->pid == peer->pid && helloSender->uid == peer->uid;
}

bool isTrustedPeer(const PeerCredentials& peer, const std::filesystem::path& expectedExecutable) {
  return peer.uid == ::getuid() && processRunsExecutable(peer.pid, expectedExecutable);
}

}  // namespace quillmark
