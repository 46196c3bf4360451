// The built broker, run from a copy inside an installed application, with
// copies of the test peer playing the application and the MCP helper.

#include "platform/ipc/PeerCredentials.h"
#include "tests/broker/BrokerTestInstallation.h"
#include "tests/broker/BrokerTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <thread>

namespace quillmark {
namespace {

namespace fs = std::filesystem;
using test::BrokerTestInstallation;
using test::ChildProcess;
using test::failureAfter;
using test::notConnectedText;
using test::transportFailure;

const AutomationFailure sourceUnavailable =
    transportFailure("SOURCE_UNAVAILABLE", notConnectedText, true);
const AutomationFailure brokerRefusedUs = transportFailure(
    "CONNECTION_CLOSED",
    "The assistant service is unavailable. Enable Assistant Connections in Quillmark Settings.",
    true);
constexpr const char* alreadyConnected =
    "refused Another instance of this Quillmark installation is already connected.";
constexpr const char* updateTogether =
    "refused Update Quillmark and its assistant components together.";

struct BrokerFixture : ::testing::Test {
  fs::path folder = test::makeTemporaryFolder("broker");
  BrokerTestInstallation files = BrokerTestInstallation::create(folder);
  std::unique_ptr<ChildProcess> broker = files.startBroker();

  void SetUp() override { ASSERT_TRUE(broker); }

  std::unique_ptr<ChildProcess> registeredApp(std::string* endpoint = nullptr) {
    auto app = files.startApp();
    EXPECT_TRUE(app);
    if (!app) return nullptr;
    const std::string answer = app->command("register 1");
    EXPECT_TRUE(answer.starts_with("registered /")) << answer;
    if (endpoint && answer.starts_with("registered ")) *endpoint = answer.substr(11);
    return app;
  }
};

std::optional<AutomationFailure> lookupFailure(ChildProcess& helper) {
  return failureAfter("failure ", helper.command("lookup 10"));
}

TEST_F(BrokerFixture, AnswersLookupsWithNothingRegistered) {
  auto helper = files.startHelper();
  ASSERT_TRUE(helper);
  EXPECT_EQ(lookupFailure(*helper), sourceUnavailable);
  EXPECT_EQ(helper->command("raw-lookup"),
            std::string("reply {\"endpoint\":null,\"error\":\"") + notConnectedText + "\"}");
}

TEST_F(BrokerFixture, HandsTheRegisteredEndpointToTheHelperUntilTheApplicationLeaves) {
  std::string endpoint;
  auto app = registeredApp(&endpoint);
  ASSERT_TRUE(app);
  EXPECT_TRUE(fs::is_socket(endpoint));
  auto helper = files.startHelper();
  ASSERT_TRUE(helper);
  EXPECT_EQ(helper->command("lookup 10"), "endpoint " + endpoint);

  // The same connection registering again replaces its own endpoint.
  EXPECT_EQ(app->command("register 1"), "registered " + endpoint);

  EXPECT_EQ(app->command("unregister"), "unregistered");
  // The broker learns of the end from its own reader; give it a moment.
  std::optional<AutomationFailure> failure;
  for (int attempt = 0; attempt < 200 && failure != sourceUnavailable; ++attempt) {
    failure = lookupFailure(*helper);
    if (failure != sourceUnavailable) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(failure, sourceUnavailable);

  EXPECT_EQ(app->command("register 1"), "registered " + endpoint);
  EXPECT_EQ(helper->command("lookup 10"), "endpoint " + endpoint);
}

TEST_F(BrokerFixture, RefusesASecondApplicationWhileTheFirstLives) {
  std::string endpoint;
  auto first = registeredApp(&endpoint);
  ASSERT_TRUE(first);
  auto second = files.startApp();
  ASSERT_TRUE(second);
  EXPECT_EQ(second->command("register 1"), alreadyConnected);
  // Its connection stays open and may try again; the answer stays the same.
  EXPECT_EQ(second->command("register 1"), alreadyConnected);
  auto helper = files.startHelper();
  ASSERT_TRUE(helper);
  EXPECT_EQ(helper->command("lookup 10"), "endpoint " + endpoint);

  // Once the first application has ended, the second takes its place.
  first->closeInput();
  ASSERT_EQ(first->waitForExit(), 0);
  const std::string answer = second->command("register 1");
  ASSERT_TRUE(answer.starts_with("registered /")) << answer;
  EXPECT_EQ(helper->command("lookup 10"), "endpoint " + answer.substr(11));
}

TEST_F(BrokerFixture, RefusesOtherRegistrationVersions) {
  auto app = files.startApp();
  auto helper = files.startHelper();
  ASSERT_TRUE(app && helper);
  for (const char* version : {"0", "2"}) {
    EXPECT_EQ(app->command(std::string("register ") + version), updateTogether) << version;
    EXPECT_EQ(lookupFailure(*helper), sourceUnavailable) << version;
  }
  const std::string answer = app->command("register 1");
  ASSERT_TRUE(answer.starts_with("registered /")) << answer;
  EXPECT_EQ(app->command("register 2"), updateTogether);
  EXPECT_EQ(helper->command("lookup 10"), "endpoint " + answer.substr(11));
}

TEST_F(BrokerFixture, AdmitsEachProgramOnlyOnItsOwnService) {
  auto app = registeredApp();
  auto helper = files.startHelper();
  ASSERT_TRUE(app && helper);
  // The helper cannot register, nor the application look itself up.
  EXPECT_EQ(helper->command("raw-register 1"), "noreply refusedByPeer");
  EXPECT_EQ(app->command("raw-lookup"), "noreply refusedByPeer");

  // A frame outside the service's protocol ends the connection.
  EXPECT_EQ(app->command("raw host registerHost:version:reply: {\"endpoint\":1,\"version\":1}"),
            "noreply closedByPeer");
  EXPECT_EQ(helper->command("raw helper registerHost:version:reply: {}"), "noreply closedByPeer");

  // Copies of the right programs elsewhere are other executables.
  const fs::path elsewhere = folder / "elsewhere";
  BrokerTestInstallation::installCopy(BrokerTestInstallation::peerProgram(),
                                      elsewhere / "QuillmarkMCP");
  BrokerTestInstallation::installCopy(BrokerTestInstallation::peerProgram(),
                                      elsewhere / "Quillmark");
  auto strayHelper = test::startPeer(elsewhere / "QuillmarkMCP", "helper", files.app);
  auto strayApp = test::startPeer(elsewhere / "Quillmark", "app", files.app);
  ASSERT_TRUE(strayHelper && strayApp);
  EXPECT_EQ(lookupFailure(*strayHelper), brokerRefusedUs);
  EXPECT_EQ(strayApp->command("register 1"), "noreply refusedByPeer");

  // So is the helper's own file once others may change it.
  fs::permissions(files.helperExecutable, fs::perms(0775));
  EXPECT_EQ(lookupFailure(*helper), brokerRefusedUs);
  fs::permissions(files.helperExecutable, fs::perms(0755));
  EXPECT_TRUE(helper->command("lookup 10").starts_with("endpoint /"));
}

TEST_F(BrokerFixture, StopsOnTerminationAndForgetsTheApplication) {
  auto app = registeredApp();
  ASSERT_TRUE(app);
  broker->signal(SIGTERM);
  EXPECT_EQ(broker->waitForExit(), 0);
  EXPECT_TRUE(files.waitForSockets(false));

  broker = files.startBroker();
  ASSERT_TRUE(broker);
  auto helper = files.startHelper();
  ASSERT_TRUE(helper);
  EXPECT_EQ(lookupFailure(*helper), sourceUnavailable);
}

TEST(AutomationBroker, EndsWhenItsInstallationCannotBeResolved) {
  const fs::path folder = test::makeTemporaryFolder("unresolved");
  const auto files = BrokerTestInstallation::create(folder / "installed");
  const fs::path loose = folder / "loose" / "QuillmarkAutomationBroker";
  // A broker bundle outside Contents/Library/Helpers of its application.
  const fs::path misplaced =
      folder / "Quillmark.app" / "Contents" / "Helpers" / "QuillmarkAutomationBroker.app";
  BrokerTestInstallation::writeInfo(misplaced, "QuillmarkAutomationBroker");
  // A broker bundle without its property list.
  const fs::path bare =
      folder / "Bare.app" / "Contents" / "Library" / "Helpers" / "QuillmarkAutomationBroker.app";
  fs::create_directories(bare / "Contents");
  for (const fs::path& program :
       {loose, misplaced / "Contents" / "MacOS" / "QuillmarkAutomationBroker",
        bare / "Contents" / "MacOS" / "QuillmarkAutomationBroker"}) {
    BrokerTestInstallation::installCopy(BrokerTestInstallation::brokerProgram(), program);
    auto broker = ChildProcess::start(program, ChildProcess::Options{{}, {}, true, SIGTERM});
    ASSERT_TRUE(broker);
    EXPECT_EQ(broker->waitForExit(), 1) << program;
    EXPECT_EQ(broker->errorOutput(),
              "Quillmark's assistant service could not validate its installation.\n")
        << program;
  }
  EXPECT_FALSE(fs::exists(files.helperSocket));
}

// As a package upgrade or a rebuild does: a new file renamed over the old, so
// the running broker's executable is a deleted file.
TEST_F(BrokerFixture, EndsOnceItsOwnFileWasReplaced) {
  const fs::path replacement = files.brokerExecutable.string() + ".new";
  BrokerTestInstallation::installCopy(BrokerTestInstallation::brokerProgram(), replacement);
  fs::rename(replacement, files.brokerExecutable);
  auto helper = files.startHelper();
  ASSERT_TRUE(helper);
  EXPECT_EQ(lookupFailure(*helper), brokerRefusedUs);
  EXPECT_EQ(broker->waitForExit(), 0);
  EXPECT_TRUE(files.waitForSockets(false));

  // The next one runs the new file and serves.
  broker = files.startBroker();
  ASSERT_TRUE(broker);
  EXPECT_EQ(lookupFailure(*helper), sourceUnavailable);
}

TEST(AutomationBroker, LeavesServicesToTheBrokerThatHasThem) {
  const auto files = BrokerTestInstallation::create(test::makeTemporaryFolder("twice"));
  auto first = files.startBroker();
  ASSERT_TRUE(first);
  auto second =
      ChildProcess::start(files.brokerExecutable, ChildProcess::Options{{}, {}, false, SIGTERM});
  ASSERT_TRUE(second);
  EXPECT_EQ(second->waitForExit(), 1);
  auto helper = files.startHelper();
  ASSERT_TRUE(helper);
  EXPECT_EQ(lookupFailure(*helper), sourceUnavailable);
}

int listeningSocket(const fs::path& path) {
  const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  if (::bind(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(descriptor, 16) != 0) {
    ::close(descriptor);
    return -1;
  }
  return descriptor;
}

// The process that a connection to `path` reports as the socket's owner.
pid_t listeningProcess(const fs::path& path) {
  const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  pid_t owner = 0;
  if (::connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
    if (auto peer = peerCredentials(descriptor)) owner = peer->pid;
  }
  ::close(descriptor);
  return owner;
}

// As the user's service manager starts it: with both listening sockets
// already bound and passed as descriptors 3 and 4.
TEST(AutomationBroker, ServesTheSocketsItIsGiven) {
  const auto files = BrokerTestInstallation::create(test::makeTemporaryFolder("activated"));
  const int helperSocket = listeningSocket(files.helperSocket);
  const int hostSocket = listeningSocket(files.hostSocket);
  ASSERT_GE(helperSocket, 0);
  ASSERT_GE(hostSocket, 0);
  auto broker = ChildProcess::start(
      "/bin/sh", ChildProcess::Options{{"-c", "export LISTEN_PID=$$ LISTEN_FDS=2; exec \"$0\"",
                                        files.brokerExecutable.string()},
                                       {helperSocket, hostSocket},
                                       false,
                                       SIGTERM});
  ::close(helperSocket);
  ::close(hostSocket);
  ASSERT_TRUE(broker);
  // Until the broker takes the sockets over they report this process.
  bool takenOver = false;
  for (int attempt = 0; attempt < 2000 && !takenOver; ++attempt) {
    takenOver = listeningProcess(files.helperSocket) == broker->pid() &&
                listeningProcess(files.hostSocket) == broker->pid();
    if (!takenOver) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(takenOver);

  auto app = files.startApp();
  auto helper = files.startHelper();
  ASSERT_TRUE(app && helper);
  const std::string answer = app->command("register 1");
  ASSERT_TRUE(answer.starts_with("registered /")) << answer;
  EXPECT_EQ(helper->command("lookup 10"), "endpoint " + answer.substr(11));

  broker->signal(SIGTERM);
  EXPECT_EQ(broker->waitForExit(), 0);
  // The service manager's sockets stay where they are.
  EXPECT_TRUE(fs::is_socket(files.helperSocket));
}

// A lookup that reaches the sockets before the broker runs, as the one that
// makes the service manager start it: the listening socket's maker is this
// process, the answer comes from the broker, and the answer is what counts.
TEST(AutomationBroker, ALookupWaitingForTheStartedBrokerIsAnswered) {
  const auto files = BrokerTestInstallation::create(test::makeTemporaryFolder("on-demand"));
  // Sockets an earlier service manager left behind.
  fs::remove(files.helperSocket);
  fs::remove(files.hostSocket);
  const int helperSocket = listeningSocket(files.helperSocket);
  const int hostSocket = listeningSocket(files.hostSocket);
  ASSERT_GE(helperSocket, 0);
  ASSERT_GE(hostSocket, 0);
  auto helper = files.startHelper();
  ASSERT_TRUE(helper);
  ASSERT_TRUE(helper->send("lookup 20"));
  // Queued behind the listening socket, nothing has answered yet.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  auto broker = ChildProcess::start(
      "/bin/sh", ChildProcess::Options{{"-c", "export LISTEN_PID=$$ LISTEN_FDS=2; exec \"$0\"",
                                        files.brokerExecutable.string()},
                                       {helperSocket, hostSocket},
                                       false,
                                       SIGTERM});
  ::close(helperSocket);
  ::close(hostSocket);
  ASSERT_TRUE(broker);
  EXPECT_EQ(failureAfter("failure ", helper->readLine().value_or("(no answer)")),
            sourceUnavailable);
}

// Under systemd's own activation helper the first lookup starts the broker,
// which then answers it on the socket the helper made.
TEST(AutomationBroker, ALookupStartsTheBrokerBehindSocketActivation) {
  const fs::path activator = "/usr/bin/systemd-socket-activate";
  if (!fs::exists(activator)) GTEST_SKIP() << "systemd-socket-activate is not installed";
  const auto files = BrokerTestInstallation::create(test::makeTemporaryFolder("activate"));
  fs::remove(files.helperSocket);
  fs::remove(files.hostSocket);
  auto broker = ChildProcess::start(
      // The user manager gives its services these; the activation helper
      // passes only what it is told to.
      activator, ChildProcess::Options{{"-E", "HOME", "-E", "XDG_RUNTIME_DIR", "-E",
                                        "XDG_CONFIG_HOME", "-l", files.helperSocket.string(), "-l",
                                        files.hostSocket.string(), files.brokerExecutable.string()},
                                       {},
                                       true,
                                       SIGTERM});
  ASSERT_TRUE(broker);
  ASSERT_TRUE(files.waitForSockets(true));
  auto helper = files.startHelper();
  ASSERT_TRUE(helper);
  EXPECT_EQ(lookupFailure(*helper), sourceUnavailable);
  auto app = files.startApp();
  ASSERT_TRUE(app);
  const std::string answer = app->command("register 1");
  ASSERT_TRUE(answer.starts_with("registered /")) << answer;
  EXPECT_EQ(helper->command("lookup 10"), "endpoint " + answer.substr(11));
}

}  // namespace
}  // namespace quillmark
