// The e2e harness gives each test process its own X display with a window
// manager; these checks keep that promise honest.

#include "tests/support/Driving.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

// Checks that a test process runs on a local X display of 1920 by 1080, can show a window there,
// and takes the display's programs with it when it crashes. The first two tests look from inside
// the process. The third plays two roles: it starts its own executable again, filtered to the same
// test, with one more environment variable. That child writes the ids of its children to stderr
// and aborts; the parent reads them from a pipe to its end, collects the child's status, and then
// polls the ids until they are gone.
extern char** environ;

namespace {

// Its presence alone, whatever the value, selects the aborting role. Without it in the child's
// environment, each run would spawn another.
constexpr const char* abortOnPurpose = "QUILLMARK_TEST_ABORT_ON_PURPOSE";

TEST(DisplayHarness, RunsOnItsOwnXDisplay) {
  QUILLMARK_REQUIRE_DISPLAY();
  const char* display = std::getenv("DISPLAY");
  ASSERT_NE(display, nullptr);
  EXPECT_EQ(std::string(display).front(), ':');
  EXPECT_EQ(QGuiApplication::platformName(), "xcb");
  ASSERT_NE(QGuiApplication::primaryScreen(), nullptr);
  EXPECT_EQ(QGuiApplication::primaryScreen()->size(), QSize(1920, 1080));
}

TEST(DisplayHarness, ShowsAWindow) {
  QUILLMARK_REQUIRE_DISPLAY();
  QWidget window;
  window.resize(200, 120);
  window.show();
  QApplication::processEvents();
  EXPECT_TRUE(window.isVisible());
}

// A test process that crashes runs none of its destructors: its display and
// window manager must still go with it, and what it wrote before it died must
// reach ctest at once rather than after ctest's time limit.
TEST(DisplayHarness, ACrashedTestTakesItsDisplayAlongAndIsHeardAtOnce) {
  QUILLMARK_REQUIRE_DISPLAY();
  if (std::getenv(abortOnPurpose)) {
    // The display's programs are this process's children.
    std::ifstream children("/proc/self/task/" + std::to_string(getpid()) + "/children");
    std::string programs;
    std::getline(children, programs);
    std::fprintf(stderr, "aborting on purpose; display programs: %s\n", programs.c_str());
    std::fflush(stderr);
    // A core size limit of zero keeps the deliberate abort from leaving a core dump.
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    std::abort();
  }
  int output[2];
  // Close-on-exec leaves the child only the copies made on descriptors 1 and 2, so no stray write
  // end can hold the pipe open.
  ASSERT_EQ(pipe2(output, O_CLOEXEC), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, output[1], 1);
  posix_spawn_file_actions_adddup2(&actions, output[1], 2);
  std::vector<std::string> environment;
  for (char** variable = environ; *variable; ++variable) environment.emplace_back(*variable);
  environment.push_back(std::string(abortOnPurpose) + "=1");
  std::vector<char*> childEnvironment;
  // These pointers refer into the strings of `environment`, which must be complete by now: a later
  // push_back could move them.
  for (std::string& variable : environment) childEnvironment.push_back(variable.data());
  childEnvironment.push_back(nullptr);
  std::string program = "/proc/self/exe";
  std::string filter =
      "--gtest_filter=DisplayHarness.ACrashedTestTakesItsDisplayAlongAndIsHeardAtOnce";
  char* arguments[] = {program.data(), filter.data(), nullptr};
  pid_t child = 0;
  const int spawned =
      posix_spawn(&child, program.c_str(), &actions, nullptr, arguments, childEnvironment.data());
  posix_spawn_file_actions_destroy(&actions);
  // The read below reports the end only once every write end is closed; with the parent's still
  // open, the loop would run to its deadline.
  close(output[1]);
  ASSERT_EQ(spawned, 0);

  // Read to the end of the output, as ctest does.
  std::string text;
  bool ended = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!ended && std::chrono::steady_clock::now() < deadline) {
    pollfd readable{output[0], POLLIN, 0};
    if (poll(&readable, 1, 200) <= 0) continue;
    char buffer[4096];
    const ssize_t count = read(output[0], buffer, sizeof buffer);
    if (count > 0) text.append(buffer, std::size_t(count));
    // Only a count of 0 is the end of the output; after a failed read (-1) the loop tries again.
    ended = count == 0;
  }
  close(output[0]);
  int status = 0;
  EXPECT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT) << status;
  EXPECT_TRUE(ended) << "the output stayed open after the test process died";

  std::smatch found;
  ASSERT_TRUE(std::regex_search(text, found, std::regex("display programs: ([0-9 ]+)"))) << text;
  std::vector<pid_t> programs;
  std::istringstream numbers(found[1].str());
  for (pid_t pid = 0; numbers >> pid;) programs.push_back(pid);
  EXPECT_EQ(programs.size(), 2u) << "Xvfb and openbox";
  const auto allEnded = [&programs] {
    for (pid_t pid : programs) {
      // Signal 0 delivers nothing and only tells whether the id exists. A dead process that nobody
      // has reaped still counts as running.
      if (kill(pid, 0) == 0) return false;
    }
    return true;
  };
  const bool displayEnded = quillmark::test::waitFor(allEnded, 10000);
  EXPECT_TRUE(displayEnded) << "the display outlived its test";
  if (!displayEnded) {
    for (pid_t pid : programs) kill(pid, SIGKILL);
  }
}

}  // namespace
