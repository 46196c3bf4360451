// The real registration path against the built broker, installed as the
// broker tests install it: the direct start without a user manager.

#include "app/automation/connection/AutomationConnectionPlatform.h"
#include "platform/ipc/PeerCredentials.h"
#include "platform/tasks/TestLoop.h"
#include "tests/broker/BrokerTestInstallation.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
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

// The real controller in a process at the application's place: switched on,
// it writes the units, starts the broker, registers its listener and serves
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
  EXPECT_EQ(fs::is_empty(units), false);

  auto helper = files.startHelper();
  ASSERT_TRUE(helper);
  EXPECT_TRUE(helper->command("call R1 echo 10").starts_with("result R1 response "));

  host->closeInput();
  EXPECT_EQ(host->waitForExit(), 0);
  for (const pid_t broker : processesRunning(files.brokerExecutable)) ::kill(broker, SIGTERM);
  ::unsetenv("QUILLMARK_TEST_UNIT_FOLDER");
}

}  // namespace
}  // namespace quillmark
