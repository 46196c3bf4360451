#pragma once

// A mount of the tests' stalling filesystem (tests/support/StallingFilesystem.cpp)
// in a folder of its own: "stalled.png" never answers a read, "slow.png" comes
// in 16 KiB pieces with `pause` before each. Taken down, and its stuck
// readers let go, when destroyed. Needs /dev/fuse and the right to mount
// (root here); `available()` says whether the mount stands.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace quillmark::test {

class StallingMount {
 public:
  StallingMount(const std::filesystem::path& folder, const std::filesystem::path& picture,
                std::chrono::milliseconds pause)
      : m_folder(folder) {
    std::filesystem::create_directories(folder);
    int input[2], output[2];
    if (::pipe2(input, O_CLOEXEC) != 0) return;
    if (::pipe2(output, O_CLOEXEC) != 0) return;
    const std::string program = QUILLMARK_STALLING_FILESYSTEM;
    const std::string milliseconds = std::to_string(pause.count());
    m_server = ::fork();
    if (m_server == 0) {
      ::dup2(input[0], STDIN_FILENO);
      ::dup2(output[1], STDOUT_FILENO);
      ::execl(program.c_str(), program.c_str(), folder.c_str(), picture.c_str(),
              milliseconds.c_str(), nullptr);
      ::_exit(127);
    }
    ::close(input[0]);
    ::close(output[1]);
    m_input = input[1];
    // "ready", or the end of its output when it could not mount.
    std::string said;
    pollfd watched{output[0], POLLIN, 0};
    while (said.find("ready\n") == std::string::npos && ::poll(&watched, 1, 30'000) == 1) {
      char buffer[64];
      const ssize_t got = ::read(output[0], buffer, sizeof buffer);
      if (got <= 0) break;
      said.append(buffer, std::size_t(got));
    }
    ::close(output[0]);
    m_available = said.find("ready\n") != std::string::npos;
  }

  ~StallingMount() {
    if (m_input >= 0) ::close(m_input);  // the server unmounts and ends
    if (m_server > 0) {
      if (!m_available) ::kill(m_server, SIGKILL);
      ::waitpid(m_server, nullptr, 0);
    }
    std::error_code ignored;
    std::filesystem::remove(m_folder, ignored);
  }

  StallingMount(const StallingMount&) = delete;
  StallingMount& operator=(const StallingMount&) = delete;

  bool available() const { return m_available; }
  std::filesystem::path stalled() const { return m_folder / "stalled.png"; }
  std::filesystem::path slow() const { return m_folder / "slow.png"; }

 private:
  std::filesystem::path m_folder;
  pid_t m_server = -1;
  int m_input = -1;
  bool m_available = false;
};

}  // namespace quillmark::test
