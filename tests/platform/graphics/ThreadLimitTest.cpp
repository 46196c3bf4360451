#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

namespace quillmark {
namespace {

using namespace std::chrono_literals;

// The child's wait status, or none when it had not ended within `limit` (it
// is then killed). Started afresh with exec: a forked copy of this process
// would believe in threads of Qt's pool that it does not have.
std::optional<int> runChild(std::chrono::seconds limit) {
  char program[] = QUILLMARK_THREAD_LIMIT_CHILD;
  char* arguments[] = {program, nullptr};
  const pid_t child = fork();
  if (child == 0) {
    execv(program, arguments);
    _exit(127);
  }
  if (child < 0) return std::nullopt;
  const auto until = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= until) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      return std::nullopt;
    }
    std::this_thread::sleep_for(20ms);
  }
  return status;
}

// Under an address-space limit that leaves no room for a thread, a large
// picture shown at a tenth of its size and large conversions finish on the
// caller's thread instead of waiting for a thread that never starts.
TEST(ThreadLimitTest, LargeImagesAreScaledAndConvertedWhenNoThreadCanStart) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's shadow memory does not fit under an address-space limit";
#endif
  const std::optional<int> status = runChild(60s);
  ASSERT_TRUE(status) << "the drawing waited for ever";
  ASSERT_TRUE(WIFEXITED(*status)) << "the drawing ended by signal " << WTERMSIG(*status);
  EXPECT_NE(WEXITSTATUS(*status), 5) << "the limit did not stop new threads";
  EXPECT_EQ(WEXITSTATUS(*status), 0);
}

}  // namespace
}  // namespace quillmark
