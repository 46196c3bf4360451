// The client in a copy of the test peer at the MCP helper's place, through the
// built broker, to a copy at the application's place.

#include "broker/BrokerListener.h"
#include "platform/ipc/IpcConnection.h"
#include "platform/ipc/IpcServer.h"
#include "platform/ipc/IpcSocketPaths.h"
#include "shared/automation/AutomationAppSession.h"
#include "shared/automation/AutomationContract.h"
#include "shared/automation/AutomationProtocols.h"
#include "tests/broker/BrokerTestInstallation.h"
#include "tests/broker/BrokerTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillmark {
namespace {

namespace fs = std::filesystem;
using test::BrokerTestInstallation;
using test::ChildProcess;
using test::failureAfter;
using test::responseAfter;
using test::transportFailure;

struct ClientFixture : ::testing::Test {
  BrokerTestInstallation files =
      BrokerTestInstallation::create(test::makeTemporaryFolder("client"));
  std::unique_ptr<ChildProcess> broker = files.startBroker();
  std::unique_ptr<ChildProcess> app = files.startApp();
  std::unique_ptr<ChildProcess> helper = files.startHelper();

  void SetUp() override { ASSERT_TRUE(broker && app && helper); }

  void registerApp(const std::string& command = "register 1") {
    const std::string answer = app->command(command);
    ASSERT_TRUE(answer.starts_with("registered /")) << answer;
  }
};

TEST_F(ClientFixture, PerformsARequestOnTheRegisteredApplication) {
  registerApp();
  const std::string line = helper->command("call R1 echo 10");
  const auto response = responseAfter("result R1 response ", line);
  ASSERT_TRUE(response) << line;
  EXPECT_EQ(*response, AutomationResponse(
                           "R1", AutomationValue(AutomationValue::Object{
                                     {"tool", "echo"}, {"arguments", AutomationValue::Object{}}})));
  // Nothing is kept between calls: each call finds the application anew.
  app->closeInput();
  ASSERT_EQ(app->waitForExit(), 0);
  app = files.startApp();
  ASSERT_TRUE(app);
  registerApp();
  EXPECT_TRUE(helper->command("call R2 echo 10").starts_with("result R2 response "));
}

TEST_F(ClientFixture, FailsTheCallWhenNoApplicationIsRegistered) {
  EXPECT_EQ(failureAfter("result R1 failure ", helper->command("call R1 echo 10")),
            transportFailure("SOURCE_UNAVAILABLE", test::notConnectedText, true));
}

TEST_F(ClientFixture, CancelsTheRequestBeforeClosingItsConnection) {
  // This endpoint reports each frame as it arrives and never answers.
  registerApp("register-raw 1");
  ASSERT_TRUE(helper->send("call R7 slow 30"));
  EXPECT_EQ(app->readLine(), "perform R7");
  ASSERT_TRUE(helper->send("cancel R7"));
  EXPECT_EQ(helper->readLine(), "result R7 cancelled");
  EXPECT_EQ(app->readLine(), "cancel R7");
  EXPECT_EQ(app->readLine(), "closed");
}

TEST_F(ClientFixture, CancellingACallCancelsTheApplicationsWork) {
  registerApp();
  ASSERT_TRUE(helper->send("call R3 wait_for_cancel 30"));
  EXPECT_EQ(app->readLine(), "started R3");
  ASSERT_TRUE(helper->send("cancel R3"));
  EXPECT_EQ(helper->readLine(), "result R3 cancelled");
  EXPECT_EQ(app->readLine(), "cancelled R3");
}

TEST_F(ClientFixture, TimesOutWithTheRetryableTransportFailure) {
  registerApp();
  const AutomationFailure timedOut = transportFailure(
      "TIMEOUT", "The request timed out. Recover the operation before repeating it.", true);
  // A limit of 0 or less still waits its 0.1 s.
  for (const char* timeout : {"0.5", "0", "-3"}) {
    const std::string id = std::string("T") + (timeout[0] == '-' ? "m" : timeout);
    ASSERT_TRUE(helper->send("call " + id + " wait_for_cancel " + timeout));
    EXPECT_EQ(app->readLine(), "started " + id);
    EXPECT_EQ(failureAfter("result " + id + " failure ", helper->readLine().value_or("")), timedOut)
        << timeout;
    // Closing the connection ends the application's work on the request.
    EXPECT_EQ(app->readLine(), "cancelled " + id);
  }
}

TEST_F(ClientFixture, RefusesAResponseForAnotherRequest) {
  registerApp();
  EXPECT_EQ(
      failureAfter("result R4 failure ", helper->command("call R4 wrong_id 10")),
      transportFailure("INCOMPATIBLE_VERSION", "Unexpected response identity or version.", false));
}

TEST_F(ClientFixture, SendsRequestsUpToTheContractsLimit) {
  const std::size_t limit = AutomationContract::maximumMessageBytes;
  registerApp();
  // Encoding and decoding 32 MiB of JSON takes seconds on a busy machine.
  const std::string line =
      helper->command("call L1 size 120 " + std::to_string(limit), std::chrono::seconds(150));
  const auto response = responseAfter("result L1 response ", line);
  ASSERT_TRUE(response) << line.substr(0, 200);
  ASSERT_TRUE(response->result);
  const AutomationValue* padBytes = (*response->result)["padBytes"];
  ASSERT_TRUE(padBytes && padBytes->number());
  EXPECT_GT(*padBytes->number(), limit - 200.0);
}

TEST_F(ClientFixture, RefusesALargerRequestWithoutOpeningAnExchange) {
  const std::size_t limit = AutomationContract::maximumMessageBytes;
  registerApp("register-raw 1");
  EXPECT_EQ(failureAfter("result L2 failure ",
                         helper->command("call L2 size 60 " + std::to_string(limit + 1),
                                         std::chrono::seconds(150))),
            transportFailure("LIMIT_EXCEEDED", "The request exceeds the connection limit.", false));
  // The application saw nothing of it: the next thing it sees is the next call.
  ASSERT_TRUE(helper->send("call L3 echo 30"));
  EXPECT_EQ(app->readLine(), "perform L3");
  ASSERT_TRUE(helper->send("cancel L3"));
  EXPECT_EQ(helper->readLine(), "result L3 cancelled");
}

TEST_F(ClientFixture, RefusesAnEndpointThatIsNotTheApplication) {
  // A listener of this test process, registered by the application.
  auto path = ipcUniqueSocketPath("impostor");
  ASSERT_TRUE(path);
  auto impostor = IpcServer::listen(*path, AutomationProtocols::appRequests());
  ASSERT_TRUE(impostor);
  std::atomic<int> requests = 0;
  (*impostor)->start([&requests](const std::shared_ptr<IpcConnection>& connection) {
    connection->start({.onMessage = [&requests](IpcMessage) { ++requests; }});
    return true;
  });
  registerApp("register-path 1 " + path->string());
  EXPECT_EQ(failureAfter("result R5 failure ", helper->command("call R5 echo 10")),
            transportFailure("REQUEST_INTERRUPTED",
                             "Quillmark disconnected or rejected this helper. Recover the "
                             "operation before retrying.",
                             true));
  (*impostor)->stop();
  EXPECT_EQ(requests, 0);
}

// The response on a helper's line "result <id> response <json>".
std::optional<AutomationResponse> answerOf(const std::string& line) {
  const std::size_t idEnd = line.find(' ', 7);
  if (!line.starts_with("result ") || idEnd == std::string::npos) return std::nullopt;
  return responseAfter(line.substr(0, idEnd) + " response ", line);
}

// Each call is a connection of its own: as many calls as the broker looks
// the application up for at once are all served at once, and one more is
// told the application is busy, for the assistant to retry.
TEST_F(ClientFixture, ServesSixteenAssistantsOfEightCallsAtOnce) {
  registerApp();
  constexpr std::size_t assistants = 16;
  constexpr std::size_t callsEach = AutomationAppSession::maximumRequestsInFlight;
  constexpr std::size_t calls = assistants * callsEach;
  static_assert(calls == BrokerListener::maximumConnections(BrokerService::helper));
  std::vector<std::unique_ptr<ChildProcess>> helpers;
  for (std::size_t index = 0; index < assistants; ++index) {
    helpers.push_back(files.startHelper());
    ASSERT_TRUE(helpers.back());
  }
  for (std::size_t assistant = 0; assistant < assistants; ++assistant) {
    for (std::size_t call = 0; call < callsEach; ++call) {
      const std::string id = "A" + std::to_string(assistant) + "-" + std::to_string(call);
      ASSERT_TRUE(helpers[assistant]->send("call " + id + " hold 120"));
    }
  }

  // Until every call is held by the application or has ended without it.
  std::size_t held = 0;
  std::vector<std::string> ended;
  std::vector<std::size_t> endedOf(assistants, 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  while (held + ended.size() < calls && std::chrono::steady_clock::now() < deadline) {
    if (auto line = app->readLine(std::chrono::milliseconds(5))) held += line->starts_with("held ");
    for (std::size_t assistant = 0; assistant < assistants; ++assistant) {
      while (auto line = helpers[assistant]->readLine(std::chrono::milliseconds(5))) {
        ended.push_back(*line);
        ++endedOf[assistant];
      }
    }
  }
  EXPECT_EQ(held, calls) << ::testing::PrintToString(ended).substr(0, 2000);
  EXPECT_EQ(ended.size(), 0u) << "calls ended unserved";

  // One more while all are held, once its lookup finds the broker with room
  // (the broker counts a lookup until it has seen its end).
  std::string busy;
  for (int attempt = 0; attempt < 20; ++attempt) {
    busy = helper->command("call extra hold 30");
    const auto failure = failureAfter("result extra failure ", busy);
    if (!failure || failure->code != "CONNECTION_CLOSED") break;
  }
  const auto refused = answerOf(busy);
  ASSERT_TRUE(refused) << busy;
  EXPECT_EQ(refused->error,
            transportFailure("DOCUMENT_BUSY", "Wait for an assistant operation to finish.", true));

  EXPECT_EQ(app->command("release"), "released " + std::to_string(held));
  for (std::size_t assistant = 0; assistant < assistants; ++assistant) {
    for (std::size_t call = endedOf[assistant]; call < callsEach; ++call) {
      const std::string line = helpers[assistant]->readLine().value_or("(no answer)");
      const auto response = answerOf(line);
      EXPECT_TRUE(response && !response->error && response->result) << line.substr(0, 400);
    }
  }
}

TEST_F(ClientFixture, ReportsAnApplicationThatVanishedAfterTheLookup) {
  registerApp("register-path 1 " + (files.app / "gone.socket").string());
  EXPECT_EQ(
      failureAfter("result R6 failure ", helper->command("call R6 echo 10")),
      transportFailure("REQUEST_INTERRUPTED",
                       "Quillmark disconnected. Recover the operation before retrying.", true));
}

TEST_F(ClientFixture, ReportsAMissingBroker) {
  broker->signal(SIGTERM);
  ASSERT_EQ(broker->waitForExit(), 0);
  const AutomationFailure closed = transportFailure(
      "CONNECTION_CLOSED",
      "The assistant service is unavailable. Enable Assistant Connections in Quillmark Settings.",
      true);
  EXPECT_EQ(failureAfter("failure ", helper->command("lookup 10")), closed);
  EXPECT_EQ(failureAfter("result R8 failure ", helper->command("call R8 echo 10")), closed);
}

// As a package upgrade writes them: new files renamed over the old ones while
// every program runs, so each one's /proc/PID/exe reads "PATH (deleted)".
void replaceInPlace(const fs::path& installed, const fs::path& program) {
  const fs::path replacement = installed.string() + ".new";
  BrokerTestInstallation::installCopy(program, replacement);
  fs::rename(replacement, installed);
}

// The application and a helper that ran through an upgrade go on serving and
// calling: the broker of the new file admits both, each admits the other.
TEST_F(ClientFixture, TheProgramsGoOnThroughAnUpgradeInPlace) {
  registerApp();
  ASSERT_TRUE(helper->command("call U1 echo 10").starts_with("result U1 response "));
  replaceInPlace(files.appExecutable, BrokerTestInstallation::peerProgram());
  replaceInPlace(files.helperExecutable, BrokerTestInstallation::peerProgram());
  replaceInPlace(files.brokerExecutable, BrokerTestInstallation::brokerProgram());

  // The broker of the old file ends at its next connection...
  EXPECT_EQ(failureAfter("result U2 failure ", helper->command("call U2 echo 10")),
            transportFailure("CONNECTION_CLOSED",
                             "The assistant service is unavailable. Enable Assistant Connections "
                             "in Quillmark Settings.",
                             true));
  EXPECT_EQ(broker->waitForExit(), 0);
  // ...and one of the new file serves the programs of the old ones.
  broker = files.startBroker();
  ASSERT_TRUE(broker);
  registerApp();
  EXPECT_TRUE(helper->command("call U3 echo 10").starts_with("result U3 response "));
  // A helper of the new file reaches the application of the old one too.
  auto upgraded = files.startHelper();
  ASSERT_TRUE(upgraded);
  EXPECT_TRUE(upgraded->command("call U4 echo 10").starts_with("result U4 response "));
}

}  // namespace
}  // namespace quillmark
