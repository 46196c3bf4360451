#include "platform/ipc/PeerCredentials.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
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

std::optional<std::filesystem::path> processExecutable(pid_t pid) {
  if (pid <= 0) return std::nullopt;
  const std::string link = "/proc/" + std::to_string(pid) + "/exe";
  char buffer[4096];
  ssize_t length = ::readlink(link.c_str(), buffer, sizeof buffer);
  // A full buffer may have been cut short.
  if (length < 1 || static_cast<std::size_t>(length) >= sizeof buffer) return std::nullopt;
  return resolved(std::filesystem::path(std::string(buffer, static_cast<std::size_t>(length))));
}

bool isProtectedExecutable(const std::filesystem::path& file) {
  struct stat status {};
  if (::stat(file.c_str(), &status) != 0) return false;
  if (!S_ISREG(status.st_mode)) return false;
  if (status.st_uid != ::getuid() && status.st_uid != 0) return false;
  return (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool processRunsExecutable(pid_t pid, const std::filesystem::path& expectedExecutable) {
  auto running = processExecutable(pid);
  if (!running) return false;
  auto expected = resolved(expectedExecutable);
  if (!expected || *running != *expected) return false;
  return isProtectedExecutable(*expected);
}

bool processRanExecutable(pid_t pid, const std::filesystem::path& executable) {
  auto running = processExecutable(pid);
  auto expected = resolved(executable);
  if (!running || !expected) return false;
  return *running == *expected || running->string() == expected->string() + " (deleted)";
}

bool helloCameFromPeer(const std::optional<PeerCredentials>& helloSender,
                       const std::optional<PeerCredentials>& peer) {
  return helloSender && peer && helloSender->pid == peer->pid && helloSender->uid == peer->uid;
}

bool isTrustedPeer(const PeerCredentials& peer, const std::filesystem::path& expectedExecutable) {
  return peer.uid == ::getuid() && processRunsExecutable(peer.pid, expectedExecutable);
}

}  // namespace quillmark
