// The kit's drawing and the program's end under a limit that leaves no room
// for another thread, in a child (limit/PaintingUnderLimitChild.cpp) started
// afresh with exec: a forked copy of this process would believe in threads
// of Qt's pool that it does not have.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>

namespace quillmark {
namespace {

using namespace std::chrono_literals;

// The child, its output and its end.
class PaintingChild {
 public:
  explicit PaintingChild(const char* mode) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return;
    m_pid = ::fork();
    if (m_pid == 0) {
      ::dup2(out[1], STDOUT_FILENO);
      char program[] = QUILLMARK_PAINTING_UNDER_LIMIT;
      char* arguments[] = {program, const_cast<char*>(mode), nullptr};
      ::execv(program, arguments);
      ::_exit(127);
    }
    ::close(out[1]);
    m_output = out[0];
  }
  ~PaintingChild() {
    if (m_pid > 0 && !m_status) {
      ::kill(m_pid, SIGKILL);
      ::waitpid(m_pid, nullptr, 0);
    }
    if (m_output >= 0) ::close(m_output);
  }

  // What it printed by the time it printed `line` or ended, within `limit`.
  std::string readUntil(const std::string& line, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (m_printed.find(line) == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          until - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      pollfd watched{m_output, POLLIN, 0};
      if (::poll(&watched, 1, int(left.count())) <= 0) break;
      char buffer[256];
      const ssize_t got = ::read(m_output, buffer, sizeof buffer);
      if (got <= 0) break;
      m_printed.append(buffer, std::size_t(got));
    }
    return m_printed;
  }

  // Its wait status, or none when it had not ended within `limit`.
  std::optional<int> waitForEnd(std::chrono::milliseconds limit) {
    if (m_status) return m_status;
    // The process's descriptor becomes readable when it has ended.
    const int process = int(::syscall(SYS_pidfd_open, m_pid, 0));
    if (process < 0) return std::nullopt;
    pollfd watched{process, POLLIN, 0};
    const bool ended = ::poll(&watched, 1, int(limit.count())) == 1;
    ::close(process);
    int status = 0;
    if (ended && ::waitpid(m_pid, &status, 0) == m_pid) m_status = status;
    return m_status;
  }

  pid_t pid() const { return m_pid; }

 private:
  pid_t m_pid = -1;
  int m_output = -1;
  std::string m_printed;
  std::optional<int> m_status;
};

// Under an address-space limit or a process limit that leaves no room for
// another thread, the editor's workspace, a large ellipse and a gradient are
// drawn (Qt's fills no longer wait for a pool thread that never starts), and
// SIGTERM then ends the program as a logout would.
TEST(PaintingUnderLimit, FillsFinishAndASignalEndsTheProgram) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's shadow memory does not fit under an address-space limit";
#endif
  for (const char* mode : {"address-space", "processes"}) {
    SCOPED_TRACE(mode);
    PaintingChild child(mode);
    ASSERT_GT(child.pid(), 0);
    const std::string printed = child.readUntil("drawn\n", 60s);
    if (printed.find("drawn\n") == std::string::npos) {
      const std::optional<int> status = child.waitForEnd(0ms);
      ASSERT_TRUE(status) << "the drawing waited for ever";
      ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
      ASSERT_NE(WEXITSTATUS(*status), 5) << "the limit did not stop new threads";
      FAIL() << "the drawing failed with " << WEXITSTATUS(*status);
    }
    ASSERT_EQ(::kill(child.pid(), SIGTERM), 0);
    const std::optional<int> status = child.waitForEnd(30s);
    ASSERT_TRUE(status) << "SIGTERM did not end it";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
        << "an orderly end was expected, not " << *status;
  }
}

// A main thread that never returns to its event loop (as one waiting for a
// thread that never comes) still ends on SIGTERM, by the signal itself once
// the end's bound has passed.
TEST(PaintingUnderLimit, ASignalEndsTheProgramWhoseMainThreadIsStuck) {
  PaintingChild child("stuck");
  ASSERT_GT(child.pid(), 0);
  ASSERT_NE(child.readUntil("drawn\n", 60s).find("drawn\n"), std::string::npos);
  ASSERT_EQ(::kill(child.pid(), SIGTERM), 0);
  const std::optional<int> status = child.waitForEnd(30s);
  ASSERT_TRUE(status) << "SIGTERM had no effect";
  EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM) << *status;
}

}  // namespace
}  // namespace quillmark
