/*
 * Runs a listener on a real socket and talks to it from separate peer processes, covering who is
 * admitted, how requests are served, the connection limit and shutdown. The fixture lays out a
 * temporary installation, and its helper executable is the peer that gets in. ask() sends a peer
 * one text command and returns the line it answers, turning the main loop meanwhile, because the
 * request handler runs on that same thread. Commands name their connection, so one peer process
 * can hold many at once.
 */
#include "shared/automation/AutomationAppListener.h"

#include "platform/files/StandardLocations.h"
#include "shared/automation/AutomationFailure.h"
#include "shared/automation/AutomationInstallation.h"
#include "shared/automation/AutomationProtocols.h"
#include "shared/automation/AutomationRequest.h"
#include "shared/automation/AutomationResponse.h"
#include "tests/platform/ipc/TestPeer.h"
#include "tests/shared/automation/FakeInstallation.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <chrono>
#include <optional>
#include <string>

namespace quillmark {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::FakeInstallation;
using test::TestPeer;

const Uuid connection = *Uuid::parse("0E7D3B1C-5A2F-4C3B-9D1E-7F6A5B4C3D2E");

// Answers every request with the tool's name; runs on the main thread, which
// the tests keep turning while a peer waits.
AutomationRequestHandler echoHandler() {
  // The request is taken by value so that the coroutine's frame owns it, however late the task
  // starts.
  return [](AutomationRequest request, CancellationToken) -> Task<AutomationResponse> {
    co_return AutomationResponse(request.id,
                                 AutomationValue(AutomationValue::Object{{"tool", request.tool}}));
  };
}

// Sends a command to the peer and runs the main loop until it answers.
std::string ask(TestPeer& peer, const std::string& line) {
  // A failed send and a timeout give the same text. It matches no expected answer, so the
  // comparison in the test fails and shows it.
  if (!peer.send(line)) return "(no answer)";
  // Event handling and reading take turns of about 5 ms. Blocking on the read alone would keep the
  // handler from running, and the peer would wait for a reply that cannot come.
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (std::chrono::steady_clock::now() < deadline) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (auto answer = peer.readLine(5ms)) return *answer;
  }
  return "(no answer)";
}

// Members are built in this order and each needs the one before: the folder, the files in it, then
// the installation made from them. The listener is released first.
struct ListenerFixture {
  fs::path folder = test::makeTemporaryFolder("listener");
  FakeInstallation fake = FakeInstallation::create(folder, true);
  AutomationInstallation installation = *AutomationInstallation::make(fake.app);
  std::shared_ptr<AutomationAppListener> listener;

  explicit ListenerFixture(AutomationInstallationLocation::ExecutableLocator locator = {}) {
    // The default locator captures this and reads fake when it is called, so a fixture has to stay
    // where it was built.
    if (!locator) locator = [this] { return std::optional(fake.appExecutable); };
    auto created = AutomationAppListener::create(installation, echoHandler(), std::move(locator));
    // A constructor cannot end the test with ASSERT. On failure the listener stays null, which is
    // why each test checks it before use.
    EXPECT_TRUE(created.hasValue());
    if (created) listener = *created;
  }

  // Dereferences the listener, so it needs a successful setup. It is also called after stop(),
  // when endpoint() must still give the path.
  std::string connectLine(const std::string& name) const {
    return "connect " + name + " " + listener->endpoint().string() + " " +
           AutomationProtocols::appRequests().name + " 1";
  }
};

TEST(AutomationAppListener, ServesTheHelperOfItsInstallation) {
  ListenerFixture fixture;
  ASSERT_TRUE(fixture.listener);
  const fs::path endpoint = fixture.listener->endpoint();
  EXPECT_EQ(endpoint.parent_path(), *runtimeFolder());
  EXPECT_TRUE(fs::is_socket(endpoint));

  auto helper = TestPeer::launch(fixture.fake.helperExecutable);
  ASSERT_TRUE(helper);
  EXPECT_EQ(ask(*helper, fixture.connectLine("c")), "ready c");
  const std::string request = AutomationRequest(connection, "list_sources", {}, "R1").json();
  const std::string reply = ask(*helper, "request c perform:reply: " + request);
  ASSERT_TRUE(reply.starts_with("reply c ")) << reply;
  // The prefix "reply c " is 8 characters long, and what follows it is the response as JSON.
  EXPECT_EQ(
      AutomationResponse::fromJson(reply.substr(8)),
      AutomationResponse("R1", AutomationValue(AutomationValue::Object{{"tool", "list_sources"}})));
  // A one-way message gets no reply; "sent" comes from the peer itself. Cancelling an unknown id
  // must leave the connection open for the next step.
  EXPECT_EQ(ask(*helper, "oneway c cancel: unknown"), "sent c");

  // A method outside the protocol ends the connection.
  EXPECT_EQ(ask(*helper, "request c bogus: {}"), "noreply c 1 closedByPeer");
}

TEST(AutomationAppListener, AdmitsNoOtherProgramAndNoUnlocatableInstallation) {
  ListenerFixture fixture;
  ASSERT_TRUE(fixture.listener);
  // The application belongs to the same installation but is not its helper, so coming from the
  // right installation is not enough.
  auto application = TestPeer::launch(fixture.fake.appExecutable);
  ASSERT_TRUE(application);
  EXPECT_EQ(ask(*application, fixture.connectLine("c")), "invalidated c refusedByPeer");

  // Mode 0775 lets the group write to the helper. It is still the right program at the right path,
  // yet it is refused.
  fs::permissions(fixture.fake.helperExecutable, fs::perms(0775));
  auto exposed = TestPeer::launch(fixture.fake.helperExecutable);
  ASSERT_TRUE(exposed);
  EXPECT_EQ(ask(*exposed, fixture.connectLine("c")), "invalidated c refusedByPeer");
  fs::permissions(fixture.fake.helperExecutable, fs::perms(0755));

  // With a locator that finds nothing the listener still starts, but it then refuses even the
  // helper.
  ListenerFixture lost([] { return std::optional<fs::path>(); });
  ASSERT_TRUE(lost.listener);
  auto helper = TestPeer::launch(lost.fake.helperExecutable);
  ASSERT_TRUE(helper);
  EXPECT_EQ(ask(*helper, lost.connectLine("c")), "invalidated c refusedByPeer");
}

// Each call of a helper is a connection of its own: there is a session for
// every call 16 assistants may have out, and a connection greeted beyond them
// is told to retry.
TEST(AutomationAppListener, ServesAConnectionForEachCallOfSixteenAssistants) {
  ListenerFixture fixture;
  ASSERT_TRUE(fixture.listener);
  auto helper = TestPeer::launch(fixture.fake.helperExecutable);
  ASSERT_TRUE(helper);
  const auto perform = [&](const std::string& name, const std::string& id) {
    const std::string request = AutomationRequest(connection, "list_sources", {}, id).json();
    const std::string reply = ask(*helper, "request " + name + " perform:reply: " + request);
    const std::string prefix = "reply " + name + " ";
    // An unexpected line is wrapped in a response of its own, so the failed comparison shows what
    // the peer said.
    if (!reply.starts_with(prefix)) return AutomationResponse("(" + reply + ")");
    return AutomationResponse::fromJson(reply.substr(prefix.size()));
  };
  const AutomationResponse served(
      "R", AutomationValue(AutomationValue::Object{{"tool", "list_sources"}}));
  // The connections stay open, so each pass takes up one more session until none is left.
  for (std::size_t index = 1; index <= AutomationAppListener::maximumConnections; ++index) {
    const std::string name = "c" + std::to_string(index);
    ASSERT_EQ(ask(*helper, fixture.connectLine(name)), "ready " + name);
  }
  // "ready" alone does not prove a session, since a connection over the limit is greeted too. Only
  // a served request shows that the last one got its place.
  EXPECT_EQ(perform("c" + std::to_string(AutomationAppListener::maximumConnections), "R"), served);

  // One more is greeted, answered busy under its request's id, and closed.
  ASSERT_EQ(ask(*helper, fixture.connectLine("over")), "ready over");
  EXPECT_EQ(perform("over", "R-over"),
            AutomationResponse(
                "R-over", std::nullopt, {},
                AutomationFailure("DOCUMENT_BUSY", "Wait for an assistant operation to finish.",
                                  Committed::no, Retryable::yes)));
  EXPECT_EQ(ask(*helper, "wait over"), "invalidated over closedByPeer");

  // A session frees up once the listener has seen a connection end.
  EXPECT_EQ(ask(*helper, "close c1"), "closed c1");
  AutomationResponse answer("(none)");
  // The listener notices the closed connection some time later, so an early attempt may still be
  // told it is busy and lose its connection. That is why every attempt connects under a new name.
  // If none of the 100 succeeds, the last answer fails the check below.
  for (int attempt = 0; attempt < 100 && answer != served; ++attempt) {
    const std::string name = "again" + std::to_string(attempt);
    ASSERT_EQ(ask(*helper, fixture.connectLine(name)), "ready " + name);
    answer = perform(name, "R");
  }
  EXPECT_EQ(answer, served);
}

TEST(AutomationAppListener, StopEndsEveryConnectionAndTheEndpoint) {
  ListenerFixture fixture;
  ASSERT_TRUE(fixture.listener);
  const fs::path endpoint = fixture.listener->endpoint();
  auto helper = TestPeer::launch(fixture.fake.helperExecutable);
  ASSERT_TRUE(helper);
  ASSERT_EQ(ask(*helper, fixture.connectLine("c")), "ready c");

  fixture.listener->stop();
  EXPECT_EQ(ask(*helper, "wait c"), "invalidated c closedByPeer");
  // symlink_status does not follow links, so a dangling link left at the path would also count as
  // existing.
  EXPECT_FALSE(fs::exists(fs::symlink_status(endpoint)));
  EXPECT_TRUE(ask(*helper, fixture.connectLine("d")).starts_with("unreachable d"));
  // Stopping a second time has to be harmless.
  fixture.listener->stop();
}

}  // namespace
}  // namespace quillmark
