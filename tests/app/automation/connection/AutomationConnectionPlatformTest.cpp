// The real registration path against the built broker, installed as the
// broker tests install it: the direct start without a user manager.

#include "app/automation/connection/AutomationConnectionController.h"
#include "app/automation/connection/AutomationConnectionPlatform.h"
#include "platform/ipc/IpcSocketPaths.h"
#include "platform/ipc/PeerCredentials.h"
#include "platform/tasks/TestLoop.h"
#include "tests/broker/BrokerTestInstallation.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

namespace quillmark {
namespace {

namespace fs = std::filesystem;
using test::BrokerTestInstallation;

// The processes of this user that run `executable`.
std::vector<pid_t> processesRunning(const fs::path& executable) {
  std::vector<pid_t> found;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = static_cast<pid_t>(std::stol(name));
    if (processRunsExecutable(pid, executable)) found.push_back(pid);
  }
  return found;
}

// Runs the test loop until `done` or 10 s have passed.
bool runUntil(TestLoop& loop, const std::function<bool()>& done) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done() && std::chrono::steady_clock::now() < limit) {
    loop.runUntilIdle();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

TEST(AutomationConnectionPlatform, StartsTheBrokerItselfOnceWithoutAUserManager) {
  TestLoop loop;
  const auto files = BrokerTestInstallation::create(test::makeTemporaryFolder("direct"));
  fs::remove(files.hostSocket);
  fs::remove(files.helperSocket);
  const auto installation = *AutomationInstallation::make(files.app);
  AutomationConnectionPlatform platform(
      {.websiteEdition = true, .unitFolder = files.app / "units", .userManager = false});

  int losses = 0;
  const HostRegistrationEvents events{.lost = [&losses] { ++losses; }};
  auto first = platform.openRegistration(installation, "/nowhere.socket", 1, events);
  const auto brokers = processesRunning(files.brokerExecutable);
  ASSERT_EQ(brokers.size(), 1u);
  EXPECT_TRUE(fs::is_socket(files.hostSocket));
  // This test process is not the application: the broker turns it away.
  EXPECT_TRUE(runUntil(loop, [&losses] { return losses == 1; }));

  // Its sockets gone silent while it still runs, no second broker starts.
  fs::remove(files.hostSocket);
  auto second = platform.openRegistration(installation, "/nowhere.socket", 1, events);
  EXPECT_EQ(processesRunning(files.brokerExecutable), brokers);
  EXPECT_TRUE(runUntil(loop, [&losses] { return losses == 2; }));

  ::kill(brokers.front(), SIGTERM);
}

// After an upgrade in place the broker still running names a deleted file
// and ends at its next connection: the registration ends it, or waits for
// it, and starts the new file.
TEST(AutomationConnectionPlatform, ReplacesABrokerWhoseFileWasReplaced) {
  TestLoop loop;
  const auto files = BrokerTestInstallation::create(test::makeTemporaryFolder("upgraded"));
  const auto installation = *AutomationInstallation::make(files.app);
  auto old = files.startBroker();
  ASSERT_TRUE(old);
  const fs::path replacement = files.brokerExecutable.string() + ".new";
  BrokerTestInstallation::installCopy(BrokerTestInstallation::brokerProgram(), replacement);
  fs::rename(replacement, files.brokerExecutable);
  const auto image = processImage(old->pid());
  ASSERT_TRUE(image && image->replaced);

  AutomationConnectionPlatform platform({.unitFolder = files.app / "units", .userManager = false});
  int losses = 0;
  const HostRegistrationEvents events{.lost = [&losses] { ++losses; }};
  auto registration = platform.openRegistration(installation, "/nowhere.socket", 1, events);
  // Ended, by itself or by the registration (which then reaps this test's
  // child too).
  const auto ended = [&old] {
    int status = 0;
    return ::waitpid(old->pid(), &status, WNOHANG) != 0;
  };
  EXPECT_TRUE(runUntil(loop, ended));
  const auto brokers = processesRunning(files.brokerExecutable);
  EXPECT_EQ(brokers.size(), 1u);
  EXPECT_TRUE(runUntil(loop, [&losses] { return losses >= 1; }));
  for (const pid_t broker : brokers) ::kill(broker, SIGTERM);
}

// Sockets of ours that no process listens on are what crashes leave; they
// go when the application starts. Everything else stays.
TEST(AutomationConnectionPlatform, RemovesRequestSocketsThatNobodyListensOn) {
  auto folder = ipcSocketFolder();
  ASSERT_TRUE(folder);
  const auto bound = [&](const std::string& name, bool listening) {
    const fs::path path = *folder / name;
    fs::remove(path);
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    EXPECT_EQ(::bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    if (listening) {
      EXPECT_EQ(::listen(descriptor, 4), 0);
      return descriptor;
    }
    ::close(descriptor);
    return -1;
  };
  const std::string digits = "0123456789abcdef0123456789abcdef";
  const std::string abandoned = "app-" + digits + ".socket";
  const std::string live = "app-" + std::string(digits.rbegin(), digits.rend()) + ".socket";
  const std::vector<std::string> others = {"app-" + digits.substr(1) + ".socket",
                                           "other-" + digits + ".socket",
                                           "app-" + digits + ".sock"};
  bound(abandoned, false);
  const int listener = bound(live, true);
  for (const std::string& name : others) bound(name, false);
  const fs::path plain = *folder / ("app-" + std::string(32, 'f') + ".socket");
  std::ofstream(plain) << "not a socket";

  AutomationConnectionPlatform platform({.unitFolder = *folder / "units", .userManager = false});
  EXPECT_FALSE(fs::exists(*folder / abandoned));
  EXPECT_TRUE(fs::is_socket(*folder / live));
  for (const std::string& name : others) EXPECT_TRUE(fs::is_socket(*folder / name)) << name;
  EXPECT_TRUE(fs::is_regular_file(plain));
  ::close(listener);
  for (const std::string& name : others) fs::remove(*folder / name);
  fs::remove(*folder / live);
  fs::remove(plain);
}

// The real controller in a process at the application's place: switched on,
// it starts the broker, registers its listener and serves
// the helper's call.
TEST(AutomationConnectionPlatform, TheSwitchedOnControllerRegistersAndServesTheHelper) {
  const auto files = BrokerTestInstallation::create(test::makeTemporaryFolder("served"));
  fs::remove(files.hostSocket);
  fs::remove(files.helperSocket);
  BrokerTestInstallation::installCopy(QUILLMARK_CONNECTION_TEST_HOST, files.appExecutable);
  const fs::path units = files.app.parent_path() / "units";
  ::setenv("QUILLMARK_TEST_UNIT_FOLDER", units.c_str(), 1);
  auto host = test::ChildProcess::start(files.appExecutable);
  ASSERT_TRUE(host);
  std::vector<std::string> lines;
  const std::string connected =
      "status Connected. Local assistants can import, inspect and edit their images.";
  while (lines.empty() || lines.back() != connected) {
    auto line = host->readLine(std::chrono::seconds(10));
    if (!line) break;
    lines.push_back(*line);
  }
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), connected) << ::testing::PrintToString(lines);
  // Without a user manager nobody would read units: none are written.
  EXPECT_FALSE(fs::exists(units));

  auto helper = files.startHelper();
  ASSERT_TRUE(helper);
  EXPECT_TRUE(helper->command("call R1 echo 10").starts_with("result R1 response "));

  host->closeInput();
  EXPECT_EQ(host->waitForExit(), 0);
  for (const pid_t broker : processesRunning(files.brokerExecutable)) ::kill(broker, SIGTERM);
  ::unsetenv("QUILLMARK_TEST_UNIT_FOLDER");
}

// Reads "status ..." lines of the test host until one equals `wanted`; the
// lines read.
std::vector<std::string> statusesUntil(test::ChildProcess& host, const std::string& wanted) {
  std::vector<std::string> lines;
  while (lines.empty() || lines.back() != wanted) {
    auto line = host.readLine(std::chrono::seconds(10));
    if (!line) break;
    if (line->starts_with("status ")) lines.push_back(*line);
  }
  return lines;
}

// Two copies of Quillmark on one profile share the broker's services. The
// broker copy A left holds them: while A's application runs it is left
// alone and copy B names the conflict; once A has quit, B replaces it.
TEST(AutomationConnectionPlatform, AnotherInstallationsBrokerGoesOnlyOnceNoApplicationUsesIt) {
  const fs::path folder = test::makeTemporaryFolder("copies");
  const auto copyA = BrokerTestInstallation::create(folder / "Downloads");
  const auto copyB = BrokerTestInstallation::create(folder / "Programs");
  fs::remove(copyB.hostSocket);
  fs::remove(copyB.helperSocket);
  auto brokerA = copyA.startBroker();
  ASSERT_TRUE(brokerA);
  auto appA = copyA.startApp();
  ASSERT_TRUE(appA);
  ASSERT_TRUE(appA->command("register 1").starts_with("registered /"));

  BrokerTestInstallation::installCopy(QUILLMARK_CONNECTION_TEST_HOST, copyB.appExecutable);
  ::setenv("QUILLMARK_TEST_UNIT_FOLDER", (folder / "units").c_str(), 1);
  auto hostB = test::ChildProcess::start(copyB.appExecutable);
  ASSERT_TRUE(hostB);
  const std::string conflict =
      "status " + std::string(AutomationConnectionController::otherInstallationText) +
      copyA.app.string() + std::string(AutomationConnectionController::otherInstallationAdvice);
  const auto waiting = statusesUntil(*hostB, conflict);
  ASSERT_FALSE(waiting.empty());
  EXPECT_EQ(waiting.back(), conflict) << ::testing::PrintToString(waiting);
  // Tried again every 2 s, A's broker serving A all along.
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  EXPECT_EQ(::waitpid(brokerA->pid(), nullptr, WNOHANG), 0) << "A's broker was ended";
  EXPECT_TRUE(processesRunning(copyB.brokerExecutable).empty());
  auto helperA = copyA.startHelper();
  ASSERT_TRUE(helperA);
  EXPECT_TRUE(helperA->command("call A1 echo 10").starts_with("result A1 response "));

  // A quits; its broker stays, as a broker does, until B needs the services.
  appA->closeInput();
  EXPECT_EQ(appA->waitForExit(), 0);
  const std::string connected =
      "status Connected. Local assistants can import, inspect and edit their images.";
  const auto after = statusesUntil(*hostB, connected);
  ASSERT_FALSE(after.empty());
  EXPECT_EQ(after.back(), connected) << ::testing::PrintToString(after);
  EXPECT_NE(::waitpid(brokerA->pid(), nullptr, WNOHANG), 0) << "A's broker still runs";
  EXPECT_EQ(processesRunning(copyB.brokerExecutable).size(), 1u);
  auto helperB = copyB.startHelper();
  ASSERT_TRUE(helperB);
  EXPECT_TRUE(helperB->command("call B1 echo 10").starts_with("result B1 response "));

  hostB->closeInput();
  EXPECT_EQ(hostB->waitForExit(), 0);
  for (const pid_t broker : processesRunning(copyB.brokerExecutable)) ::kill(broker, SIGTERM);
  ::unsetenv("QUILLMARK_TEST_UNIT_FOLDER");
}

}  // namespace
}  // namespace quillmark
