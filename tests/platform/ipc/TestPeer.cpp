#include "tests/platform/ipc/TestPeer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

extern char** environ;

namespace quillmark::test {

const std::filesystem::path& TestPeer::programPath() {
  static const std::filesystem::path path(QUILLMARK_IPC_TEST_PEER);
  return path;
}

void TestPeer::installProgram(const std::filesystem::path& destination, unsigned mode) {
  std::filesystem::create_directories(destination.parent_path());
  std::filesystem::copy_file(programPath(), destination,
                             std::filesystem::copy_options::overwrite_existing);
  std::filesystem::permissions(destination, static_cast<std::filesystem::perms>(mode));
}

std::unique_ptr<TestPeer> TestPeer::launch(const std::filesystem::path& executable) {
  // A peer that died must fail the next write, not end the test process.
  static const bool ignoringBrokenPipes = ::signal(SIGPIPE, SIG_IGN) != SIG_ERR;
  (void)ignoringBrokenPipes;
  int toChild[2], fromChild[2];
  if (::pipe2(toChild, O_CLOEXEC) != 0) return nullptr;
  if (::pipe2(fromChild, O_CLOEXEC) != 0) {
    ::close(toChild[0]);
    ::close(toChild[1]);
    return nullptr;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
  posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
  std::string program = executable.string();
  char* argv[] = {program.data(), nullptr};
  pid_t pid = 0;
  int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(toChild[0]);
  ::close(fromChild[1]);
  if (spawned != 0) {
    ::close(toChild[1]);
    ::close(fromChild[0]);
    return nullptr;
  }
  return std::unique_ptr<TestPeer>(new TestPeer(pid, toChild[1], fromChild[0]));
}

TestPeer::~TestPeer() {
  ::close(m_input);
  ::close(m_output);
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (::waitpid(m_pid, nullptr, WNOHANG) == m_pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ::kill(m_pid, SIGKILL);
  ::waitpid(m_pid, nullptr, 0);
}

std::string TestPeer::command(const std::string& line, std::chrono::milliseconds limit) {
  if (!send(line)) return "(no answer)";
  return readLine(limit).value_or("(no answer)");
}

bool TestPeer::send(const std::string& line) {
  std::string text = line + "\n";
  std::size_t written = 0;
  while (written < text.size()) {
    ssize_t count = ::write(m_input, text.data() + written, text.size() - written);
    if (count < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    written += static_cast<std::size_t>(count);
  }
  return true;
}

std::optional<std::string> TestPeer::readLine(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (auto end = m_buffered.find('\n'); end != std::string::npos) {
      std::string line = m_buffered.substr(0, end);
      m_buffered.erase(0, end + 1);
      return line;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd descriptor{m_output, POLLIN, 0};
    int ready = ::poll(&descriptor, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return std::nullopt;
    char buffer[65536];
    ssize_t count = ::read(m_output, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return std::nullopt;
    m_buffered.append(buffer, static_cast<std::size_t>(count));
  }
}

}  // namespace quillmark::test
