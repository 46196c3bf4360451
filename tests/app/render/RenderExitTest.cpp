#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quillmark {
namespace {

using namespace std::chrono_literals;

// The child's wait status, or none when it had not ended after `limit` (it
// is then killed). A plain fork, which ThreadSanitizer follows, where Qt's
// process launching shares the parent's memory until the program starts.
std::optional<int> runChild(const std::string& threads, std::chrono::seconds limit) {
  // Made before the fork: between fork and exec only async-signal-safe calls.
  std::vector<std::string> variables;
  for (char** variable = environ; *variable; ++variable) {
    const std::string entry = *variable;
    if (entry.rfind("QUILLMARK_RENDER_THREADS=", 0) == 0 || entry.rfind("QT_QPA_PLATFORM=", 0) == 0)
      continue;
    variables.push_back(entry);
  }
  variables.push_back("QUILLMARK_RENDER_THREADS=" + threads);
  variables.push_back("QT_QPA_PLATFORM=offscreen");
  std::vector<char*> environment;
  for (std::string& variable : variables) environment.push_back(variable.data());
  environment.push_back(nullptr);
  char program[] = QUILLMARK_RENDER_EXIT_CHILD;
  char* arguments[] = {program, nullptr};
  const pid_t child = fork();
  if (child == 0) {
    execve(program, arguments, environment.data());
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

// Qt's globals go after main returns; threads of the band pool that drew text
// must have released what Qt keeps for them by then.
TEST(RenderExitTest, AProgramThatRendersTextAndReturnsFromMainExitsCleanly) {
  for (const char* threads : {"2", "8"}) {
    SCOPED_TRACE(threads);
    const std::optional<int> status = runChild(threads, 240s);
    ASSERT_TRUE(status) << "the child that renders text did not finish within 4 minutes";
    EXPECT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
    if (WIFEXITED(*status)) {
      EXPECT_EQ(WEXITSTATUS(*status), 0);
    }
  }
}

}  // namespace
}  // namespace quillmark
