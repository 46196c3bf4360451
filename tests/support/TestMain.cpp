// The main of every test executable: a private home for the process, Qt's
// offscreen platform (or, for e2e tests, a private Xvfb with openbox), the Qt
// application object the library needs, then GoogleTest.

#include "tests/support/TestSupport.h"
#include "tests/support/Watchdog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#ifdef QUILLMARK_TEST_E2E
#include <xcb/xcb.h>
#endif

#if QUILLMARK_TEST_APPLICATION == 1
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#elif QUILLMARK_TEST_APPLICATION == 2
#include <QGuiApplication>
using TestApplication = QGuiApplication;
#else
#include <QApplication>
using TestApplication = QApplication;
#endif

namespace quillmark::test::detail {
extern std::filesystem::path g_privateRoot;
extern bool g_displayAvailable;
extern std::string g_displayUnavailableReason;
extern int g_windowManager;
}  // namespace quillmark::test::detail

namespace {

namespace fs = std::filesystem;

fs::path makePrivateRoot() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/quillmark-test-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!mkdtemp(buffer.data())) {
    std::perror("mkdtemp");
    std::exit(2);
  }
  return fs::path(buffer.data());
}

void pointEnvironmentAt(const fs::path& root) {
  const std::pair<const char*, const char*> folders[] = {
      {"HOME", "home"},
      {"XDG_CONFIG_HOME", "home/.config"},
      {"XDG_DATA_HOME", "home/.local/share"},
      {"XDG_CACHE_HOME", "home/.cache"},
      {"XDG_RUNTIME_DIR", "runtime"},
      {"TMPDIR", "tmp"},
  };
  for (const auto& [variable, relative] : folders) {
    fs::path folder = root / relative;
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms::owner_all);
    setenv(variable, folder.c_str(), 1);
  }
  // Nothing of the session's desktop may leak into a test.
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  unsetenv("WAYLAND_DISPLAY");
}

bool listingOnly(int argc, char** argv) {
  for (int index = 1; index < argc; ++index) {
    if (std::string_view(argv[index]) == "--gtest_list_tests") return true;
  }
  return false;
}

#ifdef QUILLMARK_TEST_E2E
struct PrivateDisplay {
  pid_t server = 0;
  pid_t windowManager = 0;

  ~PrivateDisplay() {
    for (pid_t pid : {windowManager, server}) {
      if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
      }
    }
  }
};

bool findProgram(const char* name) {
  const char* path = std::getenv("PATH");
  std::string_view rest(path ? path : "/usr/bin:/bin");
  while (!rest.empty()) {
    auto colon = rest.find(':');
    fs::path candidate = fs::path(std::string(rest.substr(0, colon))) / name;
    if (access(candidate.c_str(), X_OK) == 0) return true;
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return false;
}

// Starts a program of the display with the descriptors `redirections` gives
// (target, source) and nothing else of ours open. It ends with this process
// however that goes, even by a crash that runs no destructor: left running, it
// would keep the display up and ctest's output open until ctest's time limit.
pid_t spawn(const std::vector<std::string>& arguments,
            const std::vector<std::pair<int, int>>& redirections) {
  std::vector<char*> argv;
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) return 0;
  if (pid == 0) {
    // Only async-signal-safe calls from here to exec.
    if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() != parent) _exit(127);
    for (const auto& [target, source] : redirections) {
      if (target == source ? fcntl(target, F_SETFD, 0) != 0 : dup2(source, target) < 0) _exit(127);
    }
    execvp(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

// Until the window manager answers a window's mapping. It takes the root over
// at once but answers only once its start is done, which on a busy machine
// can take seconds: a test's first window would wait that long to show. A
// window of one pixel asks, and goes once framed.
void waitForWindowManager() {
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(connection)) {
    xcb_disconnect(connection);
    return;
  }
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
  const xcb_window_t probe = xcb_generate_id(connection);
  xcb_create_window(connection, XCB_COPY_FROM_PARENT, probe, screen->root, 0, 0, 1, 1, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
  xcb_map_window(connection, probe);
  xcb_flush(connection);
  // Framed and shown: mapped before the window manager took the root, it is
  // framed only as the window manager's start ends.
  const auto framed = [&] {
    xcb_query_tree_reply_t* tree =
        xcb_query_tree_reply(connection, xcb_query_tree(connection, probe), nullptr);
    const bool reparented = tree && tree->parent != screen->root;
    std::free(tree);
    xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
        connection, xcb_get_window_attributes(connection, probe), nullptr);
    const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(attributes);
    return reparented && viewable;
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!framed() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  xcb_destroy_window(connection, probe);
  xcb_flush(connection);
  xcb_disconnect(connection);
}

// Starts Xvfb on a free display (it reports the number it chose through a pipe)
// and openbox on it; sets DISPLAY for the test. The screen is 1920x1080 unless
// QUILLMARK_TEST_SCREEN gives another size ("1366x768").
void startDisplay(PrivateDisplay& display) {
  using quillmark::test::detail::g_displayUnavailableReason;
  if (!findProgram("Xvfb")) {
    g_displayUnavailableReason = "Xvfb is not installed: e2e test skipped";
    return;
  }
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return;
  const int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
  std::string screen = "1920x1080";
  if (const char* size = std::getenv("QUILLMARK_TEST_SCREEN"); size && *size) screen = size;
  // Neither program writes to the test's output: ctest reads it to its end.
  display.server = spawn(
      {"Xvfb", "-displayfd", "3", "-screen", "0", screen + "x24", "-nolisten", "tcp", "-noreset"},
      {{1, devNull}, {2, devNull}, {3, pipeFds[1]}});
  close(pipeFds[1]);
  std::string number;
  char c;
  while (read(pipeFds[0], &c, 1) == 1 && c != '\n') number.push_back(c);
  close(pipeFds[0]);
  if (display.server == 0 || number.empty()) {
    g_displayUnavailableReason = "Xvfb did not start: e2e test skipped";
    close(devNull);
    return;
  }
  setenv("DISPLAY", (":" + number).c_str(), 1);
  setenv("QT_QPA_PLATFORM", "xcb", 1);

  // A test that needs a display without a window manager runs in a child
  // process with this set.
  if (!std::getenv("QUILLMARK_TEST_NO_WINDOW_MANAGER")) {
    display.windowManager = spawn({"openbox", "--sm-disable"}, {{1, devNull}, {2, devNull}});
    quillmark::test::detail::g_windowManager = display.windowManager;
    if (display.windowManager > 0) waitForWindowManager();
  }
  close(devNull);
  quillmark::test::detail::g_displayAvailable = true;
}

// The display's processes, for a watchdog that ends the process before the
// destructor can end them.
std::atomic<pid_t> displayServer{0};
std::atomic<pid_t> displayWindowManager{0};

void endDisplay() {
  for (pid_t pid : {displayWindowManager.load(), displayServer.load()}) {
    if (pid > 0) kill(pid, SIGTERM);
  }
}

// A test on a real display waits on the window manager, other programs and
// nested event loops; one that stops answering fails with every thread's
// stack well before CTest kills it without one.
class HangWatch : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo& test) override {
    m_watch = std::make_unique<quillmark::test::Watchdog>(
        std::chrono::seconds(240), std::string(test.test_suite_name()) + "." + test.name());
  }
  void OnTestEnd(const ::testing::TestInfo&) override { m_watch.reset(); }

  std::unique_ptr<quillmark::test::Watchdog> m_watch;
};
#endif

}  // namespace

int main(int argc, char** argv) {
  const fs::path root = makePrivateRoot();
  quillmark::test::detail::g_privateRoot = root;
  pointEnvironmentAt(root);

#ifdef QUILLMARK_TEST_E2E
  PrivateDisplay display;
  if (!listingOnly(argc, argv)) startDisplay(display);
  if (!quillmark::test::detail::g_displayAvailable) setenv("QT_QPA_PLATFORM", "offscreen", 1);
#else
  (void)listingOnly;
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
#endif

  int result = 0;
  {
    TestApplication application(argc, argv);
    ::testing::InitGoogleMock(&argc, argv);
#ifdef QUILLMARK_TEST_E2E
    displayServer = display.server;
    displayWindowManager = display.windowManager;
    quillmark::test::setLastWords(&endDisplay);
    ::testing::UnitTest::GetInstance()->listeners().Append(new HangWatch);
#endif
    result = RUN_ALL_TESTS();
  }
  std::error_code ignored;
  fs::remove_all(root, ignored);
  return result;
}
