// The controller over fakes of its services and workspace, on the test loop
// so that the 2 s reconnect and the journal restoration move with the clock.

#include "app/automation/connection/AutomationConnectionController.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/tasks/TestLoop.h"
#include "tests/app/automation/connection/ConnectionTestSupport.h"

#include <gtest/gtest.h>

namespace quillmark {
namespace {

using Controller = AutomationConnectionController;
using test::FakeServices;
using test::FakeWorkspace;

// The fake component check throws this, and the test of the failed checks compares what leaves
// setEnabled with it, so the controller has to pass the failure on unaltered.
const AutomationFailure refusedSignature("ACCESS_DENIED",
                                         "The installed Quillmark components do not have valid "
                                         "matching signatures.",
                                         Committed::no, Retryable::no);
// Handed to finished() as the text of a refusal and expected word for word as the status. A
// conflict with another installation comes by a separate event that carries a path.
constexpr const char* otherInstance =
    "Another instance of this Quillmark installation is already connected.";

// Members are built in this order and destroyed in reverse. The controller is given the workspace,
// the defaults and the services, so it has to stay below them: it is then built last of these and
// gone before they are.
struct ControllerFixture : ::testing::Test {
  TestLoop loop;
  std::shared_ptr<FakeServices> services =
      std::make_shared<FakeServices>(test::makeTemporaryFolder("connection"));
  FakeWorkspace workspace;
  // A random name for each test keeps the switch, permissions and grant that one test stores out
  // of the next one's view.
  UserDefaults defaults{"connection-" + Uuid::random().string()};
  std::unique_ptr<Controller> controller =
      std::make_unique<Controller>(workspace, defaults, services);
  // Counts onStatus calls. Tests that compare it rely on a status being announced once for each
  // change, and set it back to 0 when the steps before have already raised it.
  int statusCalls = 0;

  void SetUp() override {
    controller->onStatus = [this] { ++statusCalls; };
  }

  std::string text(std::string_view view) const { return std::string(view); }
  std::optional<std::string> grant() const { return defaults.stringForKey(Controller::grantKey); }
  // Writes straight into the defaults, past setEnabled and setPermission. A test can so prepare a
  // stored state without the new grant or the registration those calls bring.
  void store(std::string_view key, bool value) { defaults.set(key, KeyedValue(value)); }

  // Switched on through the window, with the agent enabled and the first
  // registration sent.
  void switchOn() {
    controller->setEnabled(true);
    // A fatal assertion leaves only this helper, not the test that called it. The test then goes
    // on, and its own expectations fail as well.
    ASSERT_EQ(services->registrations.size(), 1u);
  }
  // An answer without a text means that the broker took the registration; a text would be a
  // refusal.
  void accept(const std::shared_ptr<test::FakeRegistration>& registration) {
    registration->events.finished(std::nullopt);
    // One second lets the journal restoration finish and is still short of the 2 s after which a
    // reconnect would be due.
    loop.advance(durationFromSeconds(1));
  }
};

TEST_F(ControllerFixture, AStartWithTheSwitchOffDoesNothing) {
  controller->start();
  EXPECT_EQ(services->installationLookups, 0);
  EXPECT_EQ(services->launchStopped.writes, 0);
  EXPECT_EQ(controller->status(), Controller::offText);
  // The off text is there without a start having announced it, so a window has to read status()
  // once and not wait for onStatus.
  EXPECT_EQ(statusCalls, 0);
}

TEST_F(ControllerFixture, OnlyAStartByTheUserClearsTheLaunchStoppedFlag) {
  const struct {
    std::vector<std::string> arguments;
    // True means that the flag set before the start is still set. Only an argument that equals
    // "--automation-server" in full keeps it, at whichever position, the first included;
    // "--automation-server=1" does not count and the flag is cleared.
    bool flagAfter;
  } cases[] = {
      {{"Quillmark"}, false},
      {{"Quillmark", "--automation-server"}, true},
      {{"Quillmark", "--automation-server", "-x"}, true},
      {{"--automation-server", "Quillmark"}, true},
      {{"Quillmark", "--automation-server=1"}, false},
  };
  // With the switch off a start leaves the flag alone, as the test above shows, and the rows that
  // expect it cleared would fail.
  store(Controller::enabledKey, true);
  const auto installation = *services->installation();
  for (const auto& row : cases) {
    SCOPED_TRACE(row.arguments.back());
    // Set again for each row, because a row that clears the flag would otherwise leave the next
    // one nothing to observe.
    installation.setLaunchStopped(true, services->launchStopped);
    services->processArguments = row.arguments;
    controller->start();
    EXPECT_EQ(installation.launchStopped(services->launchStopped), row.flagAfter);
    controller->stop();
  }
}

// The components are checked in the order app, helper, broker, and the first failure ends the
// checks before anything is stored or registered. If the helper fails, the app has passed and the
// broker is not reached, which makes two checks.
TEST_F(ControllerFixture, AFailedComponentCheckStoresNothing) {
  const auto& files = services->files;
  const struct {
    std::filesystem::path failing;
    std::size_t checksMade;
  } cases[] = {{files.app, 1}, {files.helper, 2}, {files.broker, 3}};
  // A grant stored beforehand makes an overwrite visible. Without it, a grant that was written too
  // early could not be told from one that was kept.
  defaults.set(Controller::grantKey,
               KeyedValue(std::string("11111111-2222-4333-8444-555555555555")));
  for (const auto& row : cases) {
    SCOPED_TRACE(row.failing.string());
    services->checked.clear();
    services->componentFailures = {{row.failing, refusedSignature}};
    // With the agent not yet registered, a controller that went on past the failed check would
    // register it and raise agentRegistrations above 0.
    services->agentStatus = LaunchAgentStatus::notRegistered;
    try {
      controller->setEnabled(true);
      // Reached only when setEnabled returns normally; without it a missing exception would pass
      // unnoticed.
      ADD_FAILURE() << "no failure thrown";
    } catch (const AutomationFailure& failure) {
      EXPECT_EQ(failure, refusedSignature);
    }
    EXPECT_EQ(services->checked.size(), row.checksMade);
    EXPECT_EQ(services->agentRegistrations, 0);
    EXPECT_FALSE(defaults.hasValue(Controller::enabledKey));
    EXPECT_FALSE(defaults.hasValue("assistantPermission.capture"));
    EXPECT_EQ(grant(), "11111111-2222-4333-8444-555555555555");
  }
  // A refused agent registration stores nothing either.
  services->componentFailures.clear();
  // The component failures are cleared first, so the checks pass and the failure comes from the
  // later step, the registration of the agent. The switch and the grant may be stored only after
  // that step has succeeded.
  services->registerFailure = AutomationFailure::invalid("no service manager");
  EXPECT_THROW(controller->setEnabled(true), AutomationFailure);
  EXPECT_FALSE(defaults.hasValue(Controller::enabledKey));
  EXPECT_EQ(grant(), "11111111-2222-4333-8444-555555555555");
}

TEST_F(ControllerFixture, SwitchingOnConnectsAndConfiguresTheWorkspaceWithTheNewGrant) {
  switchOn();
  EXPECT_TRUE(controller->hasFullControl());
  const auto registration = services->lastRegistration();
  EXPECT_EQ(registration->endpoint, "/run/fake/app.socket");
  EXPECT_EQ(registration->version, 1);
  accept(registration);
  ASSERT_FALSE(workspace.configurations.empty());
  const auto& last = workspace.configurations.back();
  EXPECT_EQ(last.access, (AutomationAccess{true, true, true, true, true, true, true, true}));
  ASSERT_TRUE(last.grant);
  // The workspace gets the grant as a parsed identifier and the defaults keep it as text; both
  // have to name the same grant.
  EXPECT_EQ(last.grant->string(), grant());
  EXPECT_EQ(workspace.restorations, 1);
  EXPECT_EQ(controller->status(), Controller::connectedText);
}

// The broker can hand the endpoint to a helper before its answer to the
// registration comes: the grant is in force from the registration on, and
// the journal is restored once the answer comes.
TEST_F(ControllerFixture, TheGrantHoldsFromTheRegistrationBeforeItsAnswer) {
  switchOn();
  ASSERT_FALSE(workspace.configurations.empty());
  // A copy and not a reference, because accept() may add a configuration, and a growing container
  // may move its elements.
  const auto early = workspace.configurations.back();
  EXPECT_EQ(early.access, (AutomationAccess{true, true, true, true, true, true, true, true}));
  ASSERT_TRUE(early.grant);
  EXPECT_EQ(early.grant->string(), grant());
  // Access is already configured here, but the restoration waits for the answer. Accepting the
  // registration below raises the count to 1 under the same grant.
  EXPECT_EQ(workspace.restorations, 0);
  accept(services->lastRegistration());
  EXPECT_EQ(workspace.configurations.back().grant, early.grant);
  EXPECT_EQ(workspace.restorations, 1);
}

TEST_F(ControllerFixture, SwitchingOnWhileApprovalIsPendingStoresEverythingAndWaits) {
  services->agentStatus = LaunchAgentStatus::notRegistered;
  // The fake changes to this status once the agent is registered, so the controller has to ask
  // again after registering and not rely on the status it saw before.
  services->statusAfterRegistering = LaunchAgentStatus::requiresApproval;
  controller->setEnabled(true);
  EXPECT_EQ(services->agentRegistrations, 1);
  EXPECT_TRUE(controller->isEnabled());
  EXPECT_TRUE(controller->hasFullControl());
  EXPECT_TRUE(grant() && Uuid::parse(*grant()));
  EXPECT_EQ(controller->status(), Controller::approvalText);
  // While approval is pending nothing is sent to the broker, although the switch, the permissions
  // and the grant are already stored.
  EXPECT_TRUE(services->registrations.empty());
}

TEST_F(ControllerFixture, LateCallbacksOfAnOlderEpochChangeNothing) {
  switchOn();
  // Holding the registration keeps its events callable after the controller has dropped it, which
  // is how a late callback is played here.
  const auto first = services->lastRegistration();
  controller->stop();
  // Taken after stop(), so that a configuration made by the stop itself is not mistaken for the
  // work of a late callback.
  const auto configured = workspace.configurations.size();
  statusCalls = 0;
  first->events.finished(std::nullopt);
  first->events.lost();
  first->events.unavailable();
  // Five seconds cover both the restoration and the 2 s reconnect, so work started by one of the
  // three callbacks would show by now.
  loop.advance(durationFromSeconds(5));
  EXPECT_EQ(controller->status(), Controller::offText);
  EXPECT_EQ(statusCalls, 0);
  EXPECT_EQ(workspace.configurations.size(), configured);
  EXPECT_EQ(services->registrations.size(), 1u);

  // After a reconnect the first connection's callbacks are as stale.
  controller->start();
  const auto second = services->lastRegistration();
  second->events.lost();
  loop.advance(durationFromSeconds(2));
  // The first registration comes from switching on, the second from start() and the third from the
  // retry 2 s after the loss.
  ASSERT_EQ(services->registrations.size(), 3u);
  second->events.finished(std::nullopt);
  second->events.lost();
  // Had the second connection's late loss counted, its retry would be due after 2 s and make a
  // fourth registration. The third is still unanswered, so the reconnecting text stays.
  loop.advance(durationFromSeconds(3));
  EXPECT_EQ(services->registrations.size(), 3u);
  EXPECT_EQ(controller->status(), Controller::reconnectingText);
}

TEST_F(ControllerFixture, OneLossSchedulesOneRetryAfterTwoSeconds) {
  switchOn();
  const auto registration = services->lastRegistration();
  registration->events.lost();  // invalidation
  registration->events.lost();  // interruption of the same connection
  EXPECT_TRUE(registration->invalidated);
  // The registration is let go at the loss itself and not when the retry replaces it, so none is
  // held during the delay.
  EXPECT_FALSE(controller->hasRegistration());
  EXPECT_EQ(controller->status(), Controller::reconnectingText);
  loop.advance(durationFromSeconds(1.9));
  EXPECT_EQ(services->registrations.size(), 1u);
  // The clock now stands at 2.1 s after the loss. At 1.9 s there was one registration and now
  // there are two; a second timer from the second report would have made three.
  loop.advance(durationFromSeconds(0.2));
  EXPECT_EQ(services->registrations.size(), 2u);
  // The new registration is neither answered nor lost, and waiting alone brings no further
  // attempt: a retry is started by a loss or a refusal, not by silence.
  loop.advance(durationFromSeconds(10));
  EXPECT_EQ(services->registrations.size(), 2u);
  // The listener is kept across reconnects.
  EXPECT_EQ(services->listeners.size(), 1u);
  EXPECT_FALSE(services->listeners.front()->stopped);
}

TEST_F(ControllerFixture, ARefusalShowsItsTextThenReconnectsEveryTwoSeconds) {
  switchOn();
  for (std::size_t attempt = 1; attempt <= 3; ++attempt) {
    SCOPED_TRACE(attempt);
    ASSERT_EQ(services->registrations.size(), attempt);
    const auto registration = services->lastRegistration();
    // A refusal drops the connection at once and schedules the retry. The loss reported afterwards
    // changes the text but must not add a second retry, or the count at the top of the next pass
    // would be too high.
    registration->events.finished(std::string(otherInstance));
    EXPECT_EQ(controller->status(), otherInstance);
    EXPECT_TRUE(registration->invalidated);
    EXPECT_FALSE(controller->hasRegistration());
    // The dropped connection reports its invalidation.
    registration->events.lost();
    EXPECT_EQ(controller->status(), Controller::reconnectingText);
    loop.advance(durationFromSeconds(2));
  }
  EXPECT_EQ(services->listeners.size(), 1u);
}

// Another installation's running application holds the broker: the status
// names it for as long as it does, attempts go on every 2 s without the
// reconnecting text, and the first one after it has quit connects.
TEST_F(ControllerFixture, AnotherInstallationHoldingTheServiceIsNamedUntilItQuits) {
  switchOn();
  // The status is put together from a text before the path and an advice after it, with the path
  // exactly as the event gave it.
  const std::string named = text(Controller::otherInstallationText) +
                            "/home/someone/Downloads/Quillmark.app" +
                            text(Controller::otherInstallationAdvice);
  for (std::size_t attempt = 1; attempt <= 3; ++attempt) {
    SCOPED_TRACE(attempt);
    ASSERT_EQ(services->registrations.size(), attempt);
    const auto registration = services->lastRegistration();
    registration->events.otherInstallation("/home/someone/Downloads/Quillmark.app");
    EXPECT_EQ(controller->status(), named);
    EXPECT_FALSE(controller->hasRegistration());
    // Late reports of that attempt change nothing.
    registration->events.lost();
    // Here a loss after the report leaves the status alone, unlike after a plain refusal, where it
    // brings the reconnecting text. The user keeps seeing which installation is in the way.
    EXPECT_EQ(controller->status(), named);
    loop.advance(durationFromSeconds(1.9));
    EXPECT_EQ(services->registrations.size(), attempt);
    // 1.9 s and 0.1 s make the full 2 s. Nothing is sent before that, and the next attempt is
    // there when the following pass counts it.
    loop.advance(durationFromSeconds(0.1));
  }
  accept(services->lastRegistration());
  EXPECT_EQ(controller->status(), Controller::connectedText);
}

TEST_F(ControllerFixture, SwitchingOffEndsTheWaitForAnotherInstallation) {
  switchOn();
  const auto registration = services->lastRegistration();
  registration->events.otherInstallation("/elsewhere/Quillmark.app");
  // Switching off has to cancel the retry that the event scheduled. Otherwise the 10 s below would
  // bring a second registration and replace the off text.
  controller->setEnabled(false);
  // Its report, late, changes nothing either.
  registration->events.otherInstallation("/elsewhere/Quillmark.app");
  loop.advance(durationFromSeconds(10));
  EXPECT_EQ(services->registrations.size(), 1u);
  EXPECT_EQ(controller->status(), Controller::offText);
}

TEST_F(ControllerFixture, AStoredGrantThatIsNoIdentifierAsksForANewOne) {
  switchOn();
  // Replaced between the registration and its answer, so the controller meets the bad text when it
  // reads the grant again on success.
  defaults.set(Controller::grantKey, KeyedValue(std::string("not-a-grant")));
  const auto configured = workspace.configurations.size();
  services->lastRegistration()->events.finished(std::nullopt);
  loop.runUntilIdle();
  EXPECT_EQ(controller->status(), Controller::newGrantText);
  // A grant that cannot be parsed must not reach the workspace, so no configuration is added. The
  // connection itself is kept.
  EXPECT_EQ(workspace.configurations.size(), configured);
  EXPECT_TRUE(controller->hasRegistration());
  // Switching off and on again is the way out: it replaces the unusable text by a new identifier.
  controller->setEnabled(false);
  controller->setEnabled(true);
  EXPECT_TRUE(Uuid::parse(*grant()));
}

TEST_F(ControllerFixture, AFailedRestorationRevokesAccess) {
  workspace.restoreFails = true;
  switchOn();
  accept(services->lastRegistration());
  // The status names the cause and the way back.
  EXPECT_EQ(controller->status(), std::string(Controller::notRecoveredText) +
                                      " journal unreadable. " +
                                      std::string(Controller::retryRecoveryText));
  // Access was already granted when the registration was sent, so a failed restoration has to take
  // it back with an empty configuration and no grant.
  EXPECT_EQ(workspace.configurations.back().access, AutomationAccess{});
  EXPECT_FALSE(workspace.configurations.back().grant);
}

// Each row begins a restoration, changes the switch or a permission while it runs, and then lets
// it end. Its outcome belongs to a grant no longer in force, so neither success nor failure may
// touch the status or the workspace.
TEST_F(ControllerFixture, ARestorationOutlivedByItsGrantShowsNothing) {
  const struct {
    const char* change;
    bool fails;
  } cases[] = {{"switch off", false}, {"permission", false}, {"switch off", true}};
  for (const auto& row : cases) {
    SCOPED_TRACE(row.change);
    workspace.restoreFails = row.fails;
    controller->setEnabled(true);
    services->lastRegistration()->events.finished(std::nullopt);
    // Lets the answer be handled but does not move the clock, so the restoration is still under
    // way when the change below is made.
    loop.runUntilIdle();
    if (std::string(row.change) == "switch off") {
      controller->setEnabled(false);
    } else {
      controller->setPermission("clipboard", false);
    }
    // Recorded after the change, whose own status and configuration are expected; only what the
    // ending restoration adds would be wrong.
    const std::string shown = controller->status();
    const auto configured = workspace.configurations.size();
    loop.advance(durationFromSeconds(1));
    EXPECT_EQ(controller->status(), shown);
    EXPECT_EQ(workspace.configurations.size(), configured);
    // Brings the rows back to a common start: the switch is off and whatever was still timed has
    // run out before the next row switches on.
    controller->setEnabled(false);
    loop.advance(durationFromSeconds(5));
  }
}

TEST_F(ControllerFixture, SetPermissionIgnoresUnknownNamesAndUnchangedValues) {
  switchOn();
  accept(services->lastRegistration());
  const auto before = grant();
  // One name that does not exist, one value that is already set after switching on, and one stored
  // key in place of the bare name. The first and third ask for false, so they would count as a
  // change if the name were taken.
  for (const auto& [name, value] : {std::pair{"camera", false}, std::pair{"capture", true},
                                    std::pair{"assistantPermission.capture", false}}) {
    SCOPED_TRACE(name);
    controller->setPermission(name, value);
    EXPECT_EQ(grant(), before);
    EXPECT_EQ(controller->status(), Controller::connectedText);
    EXPECT_TRUE(controller->hasRegistration());
  }
  // A real change restarts under a new grant.
  controller->setPermission("fileExport", false);
  EXPECT_NE(grant(), before);
  EXPECT_FALSE(controller->hasFullControl());
  EXPECT_FALSE(controller->access().fileExport);
  // The second registration is the restart under the new grant; the ignored calls above added
  // none.
  EXPECT_EQ(services->registrations.size(), 2u);
}

TEST_F(ControllerFixture, FullControlNeedsEverySevenFlags) {
  for (const auto name : Controller::permissionNames)
    store("assistantPermission." + std::string(name), true);
  // No call has told the controller of these values, so it reads the defaults each time it is
  // asked.
  EXPECT_TRUE(controller->hasFullControl());
  for (const auto name : Controller::permissionNames) {
    SCOPED_TRACE(name);
    const std::string key = "assistantPermission." + std::string(name);
    // A missing key counts as not permitted. Each flag is removed alone and put back before the
    // next, so every failure points to the one named in the trace.
    defaults.removeObject(key);
    EXPECT_FALSE(controller->hasFullControl());
    store(key, true);
  }
}

TEST_F(ControllerFixture, SwitchingOffWithoutAnInstallationStillStoresTheSwitchAndAGrant) {
  switchOn();
  const auto before = grant();
  // Without an installation there is no agent to unregister, and switching off must still succeed.
  // The lookup failure is swallowed, the switch and the grant are stored, and the listener is
  // stopped.
  services->installationFailure = AutomationFailure::invalid("gone");
  EXPECT_NO_THROW(controller->setEnabled(false));
  EXPECT_FALSE(controller->isEnabled());
  EXPECT_NE(grant(), before);
  // The permissions stay stored while the switch is off. What ends access is the empty
  // configuration given to the workspace, not a change of these flags.
  EXPECT_TRUE(controller->hasFullControl());
  EXPECT_EQ(services->agentUnregistrations, 0);
  EXPECT_EQ(controller->status(), Controller::offText);
  EXPECT_TRUE(services->listeners.front()->stopped);
  EXPECT_EQ(workspace.configurations.back().access, AutomationAccess{});
}

TEST_F(ControllerFixture, SwitchingOffUnregistersTheAgentAndReportsItsFailure) {
  switchOn();
  services->unregisterFailure = AutomationFailure::invalid("busy");
  // Unlike a missing installation, a refused unregistration is thrown to the caller, but only
  // after the new state is stored.
  EXPECT_THROW(controller->setEnabled(false), AutomationFailure);
  // Switch and grant have changed all the same.
  EXPECT_FALSE(controller->isEnabled());
  EXPECT_EQ(services->agentUnregistrations, 1);
}

TEST_F(ControllerFixture, StartFailuresEndInTheStatus) {
  store(Controller::enabledKey, true);
  services->installationFailure = AutomationFailure(
      "INCOMPATIBLE_VERSION",
      "This Quillmark installation does not contain assistant connection support.", Committed::no,
      Retryable::no);
  // A start has no caller to show an error to, so a failure does not leave it as an exception: its
  // message becomes the status.
  controller->start();
  EXPECT_EQ(controller->status(),
            "This Quillmark installation does not contain assistant connection support.");
  // Each stage is cleared before the next is made to fail: first the installation, then the
  // listener, then the broker's answer. The controller recovers by a plain start() each time.
  services->installationFailure.reset();
  services->listenerFailure = "The assistant connection could not be opened.";
  controller->start();
  EXPECT_EQ(controller->status(), "The assistant connection could not be opened.");
  EXPECT_TRUE(services->registrations.empty());
  services->listenerFailure.reset();
  controller->start();
  services->lastRegistration()->events.unavailable();
  EXPECT_EQ(controller->status(), Controller::unavailableText);
  // The service being unavailable does not drop the registration, in contrast to a loss or a
  // refusal.
  EXPECT_TRUE(controller->hasRegistration());
  // One call for each of the three failures; the third start, which got as far as registering,
  // announced nothing by itself.
  EXPECT_EQ(statusCalls, 3);
}

// At start an agent that another build of ours registered is renewed and
// connected; one that is not ours, or a switch that is off, leaves it be.
TEST_F(ControllerFixture, AStartRenewsTheAgentAnotherBuildRegistered) {
  struct Row {
    const char* what;
    bool switchedOn;
    // Whether the fake says that the registered agent may be renewed. If it may not, the start
    // stops at the approval text and sends no registration.
    bool renewable;
    std::optional<AutomationFailure> failure;
    int renewals;
    bool connects;
    // Compared only in rows that do not connect, so the empty text of the first row is not
    // checked.
    std::string_view status;
  };
  const AutomationFailure refused("CONNECTION_FAILED",
                                  "The assistant service could not be enabled.", Committed::no,
                                  Retryable::no);
  const Row rows[] = {
      {"another build's agent", true, true, std::nullopt, 1, true, ""},
      {"no agent of ours", true, false, std::nullopt, 0, false, Controller::approvalText},
      {"a refused renewal", true, true, refused, 1, false, refused.message},
      {"the switch off", false, true, std::nullopt, 0, false, Controller::offText},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    auto fakes = std::make_shared<FakeServices>(test::makeTemporaryFolder("renewal"));
    // Each row has its own services, defaults and controller, so no count or switch carries over.
    // The controller is declared last and goes first at the end of the row.
    UserDefaults stored{"renewal-" + Uuid::random().string()};
    stored.set(Controller::enabledKey, KeyedValue(row.switchedOn));
    Controller started(workspace, stored, fakes);
    fakes->agentStatus = LaunchAgentStatus::notRegistered;
    fakes->agentRenewable = row.renewable;
    // The fake uses this failure for a renewal too. The refused row therefore counts one renewal
    // and shows the message, but sends nothing to the broker.
    fakes->registerFailure = row.failure;
    started.start();
    EXPECT_EQ(fakes->agentRenewals, row.renewals);
    // Renewing is not registering: a start does not register an agent anew, even though the fake
    // reports it as not registered. Only switching on does that.
    EXPECT_EQ(fakes->agentRegistrations, 0);
    EXPECT_EQ(fakes->registrations.size(), row.connects ? 1u : 0u);
    if (!row.connects) {
      EXPECT_EQ(started.status(), row.status);
    }
  }
}

TEST_F(ControllerFixture, CallbacksAfterTheControllerIsGoneDoNothing) {
  switchOn();
  const auto registration = services->lastRegistration();
  // The loss leaves a retry pending when the controller is destroyed. Both that timer and the
  // events the test still holds must then find nothing to act on, and the count stays at 1 after 5
  // s.
  registration->events.lost();
  controller.reset();
  registration->events.finished(std::nullopt);
  registration->events.lost();
  loop.advance(durationFromSeconds(5));
  EXPECT_EQ(services->registrations.size(), 1u);
}

}  // namespace
}  // namespace quillmark

namespace quillmark {
namespace {

TEST_F(ControllerFixture, TheReportOfAControllerNeverConnectedHasEveryMember) {
  // One permission is set so that the report is seen to show stored values and not a row of
  // constants.
  store("assistantPermission.clipboard", true);
  const AutomationValue report = controller->diagnostics();
  // The whole text is compared, with the members in alphabetical order, so a member that is added,
  // renamed or left out fails here. The workspace part has its members too, at zero, though no
  // connection was made.
  EXPECT_EQ(
      report.canonicalData(),
      "{\"api_version\":1,\"app_version\":\"1.0.0\",\"edition\":\"website\",\"enabled\":false,"
      "\"macos_version\":\"Debian GNU/Linux 12 (bookworm)\",\"permissions\":{\"capture\":false,"
      "\"clipboard\":true,\"editExistingDocuments\":false,\"existingDocuments\":false,"
      "\"fileExport\":false,\"finishDocuments\":false,\"preferences\":false},"
      "\"service_connection_present\":false,\"workspace\":{\"active_requests\":0,"
      "\"documents\":0,\"interrupted_operations\":0,\"receipts\":0,\"recovery_required\":false,"
      "\"request_timings\":{},\"stages\":0}}");
}

TEST_F(ControllerFixture, TheReportReadsEachValueWhenAsked) {
  // Asks for a new report on each call. The value is returned as a copy, because the report it is
  // taken from ends with the statement.
  const auto member = [this](const char* key) {
    return controller->diagnostics().object()->at(key);
  };
  // Changed after the controller was built, so a value remembered at construction would show. A
  // missing version is reported as "unknown".
  services->version.reset();
  services->website = false;
  EXPECT_EQ(member("app_version"), AutomationValue("unknown"));
  EXPECT_EQ(member("edition"), AutomationValue("app_store"));
  switchOn();
  EXPECT_EQ(member("service_connection_present"), AutomationValue(true));
  // During the reconnect delay the switch is on and no connection is held.
  services->lastRegistration()->events.lost();
  EXPECT_EQ(member("enabled"), AutomationValue(true));
  EXPECT_EQ(member("service_connection_present"), AutomationValue(false));
  loop.advance(durationFromSeconds(2));
  EXPECT_EQ(member("service_connection_present"), AutomationValue(true));
}

}  // namespace
}  // namespace quillmark
