// The permission controller with fake closures on the test clock: when checks
// start, what a failed check shows, Quit & Reopen, troubleshooting, the links
// it opens, and that every exit finishes once with its outcome.

#include "app/capture/PermissionActionButton.h"
#include "app/capture/PermissionCopy.h"
#include "app/capture/PermissionDeniedView.h"
#include "app/capture/ScreenPermissionController.h"
#include "app/capture/ScreenPermissionView.h"
#include "app/chrome/ChromeLabel.h"
#include "platform/tasks/TestLoop.h"
#include "tests/app/capture/CaptureFakes.h"
#include "tests/app/capture/PermissionTestSupport.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quillmark {
namespace {

using namespace std::chrono_literals;

// Drives the controller through its public actions and injected closures, then compares the
// guide's widgets, the counters and the order of recorded events. The closures read the fixture's
// fields when they are called, so a test can change preflight or grant after the controller is
// built. Time moves only through the test loop: runUntilIdle lets started work finish, and advance
// also lets timers fire. Closing the gate holds a check in flight, which lets a test look at the
// state between its start and its result.
class PermissionController : public ::testing::Test {
 protected:
  void SetUp() override { make(false); }
  void TearDown() override {
    controller.reset();
    // Objects released with deleteLater wait for an event loop that does not run here; this
    // destroys them now, while the fixture's fields still exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // Replaces any earlier controller, so a test can start afresh within a loop. The closures hold
  // the fixture's address and must not be called after it is gone.
  void make(bool resume) {
    controller = std::make_unique<ScreenPermissionController>(
        [this] { return preflight; }, [this] { ++requests; },
        [this]() -> Task<Expected<void, CaptureFailure>> {
          ++verifies;
          // Passes straight through while the gate is open. With it closed the check waits here,
          // and grant is read only after it has opened.
          co_await gate;
          if (grant) co_return Expected<void, CaptureFailure>();
          co_return unexpected(CaptureFailure(CaptureError::permission));
        },
        resume);
    controller->openURL = [this](const QUrl& url) {
      opened.push_back(url);
      return opens(url);
    };
    controller->revealApp = [this] { ++reveals; };
    controller->onSetupStarted = [this] { events.push_back("setupStarted"); };
    controller->onDetected = [this] { events.push_back("detected"); };
    controller->onLater = [this] { events.push_back("later"); };
    controller->onExplore = [this] { events.push_back("explore"); };
    controller->onContinue = [this] { events.push_back("continue"); };
  }

  ScreenPermissionView& guide() { return *controller->guide; }
  void show() {
    controller->showWindow();
    loop.runUntilIdle();
  }
  // Runs a check as a user's click would and waits for its result; it fails only as long as grant
  // is false and the gate open.
  void failUserCheck() {
    controller->checkAction();
    loop.runUntilIdle();
  }

  test::PermissionEnvironment environment;
  TestLoop loop;
  test::Gate gate;
  bool preflight = false;
  bool grant = false;
  int requests = 0;
  int verifies = 0;
  int reveals = 0;
  std::vector<QUrl> opened;
  std::function<bool(const QUrl&)> opens = [](const QUrl&) { return true; };
  std::vector<std::string> events;
  // Declared last, so it would be destroyed before the loop, the gate and the fields its closures
  // use.
  std::unique_ptr<ScreenPermissionController> controller;
};

TEST_F(PermissionController, APreflightTurningOnStartsACheckOnTheNextTick) {
  show();
  EXPECT_TRUE(controller->isPolling());
  EXPECT_EQ(verifies, 0);
  // Three seconds of ticks with the preflight off must not start the real check.
  loop.advance(3s);
  EXPECT_EQ(verifies, 0);
  preflight = true;
  grant = true;
  loop.advance(1s);
  EXPECT_EQ(verifies, 1);
  // Detection is reported first, and then the exit that follows from it.
  EXPECT_EQ(events, (std::vector<std::string>{"detected", "explore"}));
  EXPECT_TRUE(controller->verified());
  EXPECT_TRUE(controller->finished());
  EXPECT_FALSE(controller->window()->isVisible());
  EXPECT_FALSE(controller->isPolling());
  // The accessible name carries the outcome, so it is available to assistive tools as well.
  EXPECT_EQ(guide().accessibleName(), "Screenshot access is enabled. Welcome to Quillmark.");
}

TEST_F(PermissionController, ComingBackAfterOpeningSettingsChecksAtOnceAndAFailureKeepsWaiting) {
  show();
  controller->primaryAction();
  EXPECT_EQ(events, std::vector<std::string>{"setupStarted"});
  EXPECT_EQ(requests, 1);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].toString(),
            "x-apple.systempreferences:com.apple.preference.security?Privacy_ScreenCapture");
  EXPECT_EQ(guide().state(), ScreenPermissionState::waiting);
  EXPECT_EQ(guide().settingsProgress->text(), "✓ Instructions opened");

  gate.close();
  // The argument forces a check although the preflight is still off, as on returning from the
  // settings.
  controller->refresh(true);
  // The loop has not run yet, so the button and status must change as part of the call and not
  // when the check starts.
  EXPECT_FALSE(guide().check->isEnabled());
  EXPECT_EQ(guide().status->text(), "Checking screenshot access…");
  loop.runUntilIdle();
  EXPECT_EQ(verifies, 1);
  // One check at a time.
  controller->refresh(true);
  controller->checkAction();
  loop.runUntilIdle();
  EXPECT_EQ(verifies, 1);
  gate.open();
  loop.runUntilIdle();
  EXPECT_EQ(guide().state(), ScreenPermissionState::waiting);
  EXPECT_EQ(controller->deniedAlert(), nullptr);
  // A failure counts and brings up the sheet only when the user asked for the check; this one came
  // from refresh, so the guide keeps waiting.
  EXPECT_EQ(controller->failedChecks(), 0);
  EXPECT_TRUE(guide().check->isEnabled());
  EXPECT_FALSE(controller->finished());
  // Without the force a tick with the preflight still off checks nothing.
  loop.advance(1s);
  EXPECT_EQ(verifies, 1);
}

TEST_F(PermissionController, FailedUserChecksCountShowTheSheetAndNameTheSupportAddress) {
  show();
  struct Row {
    int failed;
    QString status;
  };
  // The first failure gives short advice, and the support address comes in from the second on. The
  // rounds share one controller, so the count grows from row to row.
  const Row rows[] = {
      {1, QStringLiteral("Check your session, then try again.")},
      {2, QStringLiteral("Still not detected. Follow the instructions, or email ") +
              ScreenPermissionLinks::supportAddress() + QStringLiteral(".")},
      {3, QStringLiteral("Still not detected. Follow the instructions, or email ") +
              ScreenPermissionLinks::supportAddress() + QStringLiteral(".")},
  };
  for (const Row& row : rows) {
    failUserCheck();
    EXPECT_EQ(controller->failedChecks(), row.failed);
    EXPECT_EQ(guide().state(), ScreenPermissionState::notDetected);
    EXPECT_EQ(guide().status->text(), row.status);
    ASSERT_NE(controller->deniedAlert(), nullptr);
    EXPECT_TRUE(controller->deniedAlert()->isVisible());
    // Escape on the sheet closes it and leaves the guide as it was.
    controller->deniedAlert()->reject();
    EXPECT_EQ(controller->deniedAlert(), nullptr);
    EXPECT_EQ(guide().state(), ScreenPermissionState::notDetected);
    EXPECT_TRUE(controller->window()->isVisible());
  }
  // Closing the sheet is not an exit, so no event is reported.
  EXPECT_TRUE(events.empty());
}

TEST_F(PermissionController, QuitAndReopenIsOfferedOnlyAfterAFailedCheckWithTheSwitchOn) {
  int restarts = 0;
  bool agree = false;
  controller->restartApplication = [&]() -> Task<bool> {
    ++restarts;
    co_return agree;
  };
  show();
  guide().switchOn->setChecked(true);
  // The switch is ticked but no check has failed yet, so the request is ignored.
  controller->restartAction();
  loop.runUntilIdle();
  EXPECT_EQ(restarts, 0);
  EXPECT_TRUE(guide().restart->isHidden());

  failUserCheck();
  EXPECT_FALSE(guide().restart->isHidden());
  EXPECT_EQ(guide().restart->keyEquivalent(), PermissionKeyEquivalent::returnKey);
  // Unticking and ticking the switch hides and offers it again.
  guide().switchOn->setChecked(false);
  // Called by the test itself, so the result does not depend on whether setChecked alone reaches
  // the controller.
  controller->switchReportedOn();
  EXPECT_TRUE(guide().restart->isHidden());
  guide().switchOn->setChecked(true);
  controller->switchReportedOn();
  EXPECT_FALSE(guide().restart->isHidden());

  // A refusal brings the button back at once.
  controller->restartAction();
  // Asking to restart also closes the sheet left open by the failed check.
  EXPECT_EQ(controller->deniedAlert(), nullptr);
  // Read before the loop runs: the button is locked and the message shown at once, which keeps a
  // second click from starting another restart.
  EXPECT_FALSE(guide().restart->isEnabled());
  EXPECT_EQ(guide().status->text(), "Saving your work before reopening…");
  loop.runUntilIdle();
  EXPECT_EQ(restarts, 1);
  EXPECT_TRUE(guide().restart->isEnabled());
  EXPECT_EQ(guide().status->text(),
            "Quillmark stayed open. Save your work and try again, or use Check again.");
  EXPECT_FALSE(controller->isRestarting());

  // An agreement that does not end the process gives the same after 8 seconds.
  agree = true;
  controller->restartAction();
  loop.runUntilIdle();
  EXPECT_FALSE(guide().restart->isEnabled());
  // Seven seconds leave the button locked and one more reaches the limit of eight, so both sides
  // of it are covered.
  loop.advance(7s);
  EXPECT_FALSE(guide().restart->isEnabled());
  loop.advance(1s);
  EXPECT_TRUE(guide().restart->isEnabled());
  EXPECT_EQ(guide().status->text(),
            "Quillmark stayed open. Save your work and try again, or use Check again.");

  // Finishing during the wait leaves everything alone.
  controller->restartAction();
  loop.runUntilIdle();
  controller->laterAction();
  // Goes past the eight seconds. The button stays disabled because a finished controller no longer
  // touches the guide.
  loop.advance(10s);
  EXPECT_FALSE(guide().restart->isEnabled());
  EXPECT_EQ(restarts, 3);
  EXPECT_EQ(events, std::vector<std::string>{"later"});
}

TEST_F(PermissionController, TroubleshootingOpensBySelf20SecondsAfterOpeningSettings) {
  show();
  controller->primaryAction();
  // Nineteen seconds and then one more show that the limit is twenty and not merely something
  // below it.
  loop.advance(19s);
  EXPECT_TRUE(guide().troubleshooting->isHidden());
  loop.advance(1s);
  EXPECT_FALSE(guide().troubleshooting->isHidden());
  EXPECT_TRUE(guide().trouble->isChecked());
  // The disclosure closes it again.
  guide().trouble->setChecked(false);
  // The test unticks the disclosure and then calls its action, which hides the section to match
  // the tick.
  controller->troubleAction();
  EXPECT_TRUE(guide().troubleshooting->isHidden());
}

TEST_F(PermissionController, WithoutTheDeepLinkTheSettingsApplicationAndDirectionsAreTried) {
  struct Row {
    bool applicationOpens;
    const char* progress;
  };
  const Row rows[] = {{true, "✓ Instructions opened"},
                      {false, "Log in to an X11 session to continue"}};
  for (const Row& row : rows) {
    make(false);
    opened.clear();
    // The deep link is no local file and so is refused, which makes the controller try the
    // settings application next. Whether that opens is up to the row.
    opens = [&](const QUrl& url) { return url.isLocalFile() ? row.applicationOpens : false; };
    show();
    controller->primaryAction();
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[1], ScreenPermissionController::settingsApplication());
    EXPECT_EQ(guide().settingsProgress->text(), QString::fromUtf8(row.progress));
    // The directions appear in both cases, since opening the application alone does not lead to
    // the right page.
    EXPECT_EQ(guide().status->text(),
              "No permission is asked on X11: when you log in, choose an X11 session.");
  }
}

TEST_F(PermissionController, LinksOpenOnlyTheSupportAddressAndTheHelpPage) {
  show();
  controller->supportAction();
  controller->appleHelpAction();
  controller->revealAction();
  // Three actions but two URLs: revealing the application goes through its own closure and is
  // counted in reveals.
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[0].scheme(), "mailto");
  EXPECT_EQ(opened[0].path(), ScreenPermissionLinks::supportAddress());
  EXPECT_EQ(opened[1], QUrl(ScreenPermissionLinks::helpPage()));
  EXPECT_TRUE(opened[1].path().endsWith("/guide/mac-help/mchld6aa7d23/mac"));
  EXPECT_EQ(reveals, 1);
}

TEST_F(PermissionController, AResumedSetupWaitsAndChecksAsSoonAsItShows) {
  // Replaces the controller made by SetUp with one that starts as if the settings had been opened
  // before.
  make(true);
  EXPECT_TRUE(controller->openedSettings());
  EXPECT_EQ(guide().state(), ScreenPermissionState::waiting);
  EXPECT_EQ(guide().settingsProgress->text(), "✓ Instructions opened");
  show();
  // Showing the window is enough to check, although the preflight is off and no second has passed.
  EXPECT_EQ(verifies, 1);
  // The check was not asked for by the user, so its failure leaves the guide waiting.
  EXPECT_EQ(guide().state(), ScreenPermissionState::waiting);
}

TEST_F(PermissionController, TheDeniedSheetsButtonsLeadOn) {
  show();
  failUserCheck();
  ASSERT_NE(controller->deniedView(), nullptr);
  // The help button closes the sheet and opens the guide's troubleshooting section instead.
  controller->deniedView()->help->click();
  EXPECT_EQ(controller->deniedAlert(), nullptr);
  EXPECT_FALSE(guide().troubleshooting->isHidden());

  failUserCheck();
  // The earlier sheet is gone, so the view is fetched again after each failed check and must not
  // be kept in a variable.
  controller->deniedView()->openSettings->click();
  EXPECT_EQ(controller->deniedAlert(), nullptr);
  EXPECT_EQ(guide().state(), ScreenPermissionState::waiting);
  EXPECT_EQ(events, std::vector<std::string>{"setupStarted"});

  failUserCheck();
  controller->deniedView()->demo->click();
  // Trying the demo ends the setup just as choosing later does.
  EXPECT_EQ(events, (std::vector<std::string>{"setupStarted", "later"}));
  EXPECT_TRUE(controller->finished());
}

TEST_F(PermissionController, EveryExitFinishesOnceWithItsOutcomeAndNothingRunsAfter) {
  struct Row {
    const char* name;
    std::function<void(ScreenPermissionController&)> exit;
    // False removes onExplore, which makes a detected permission end with later instead of
    // explore.
    bool exploreSet;
    std::vector<std::string> events;
  };
  const std::vector<Row> rows = {
      {"later", [](auto& c) { c.guide->later->click(); }, true, {"later"}},
      {"close button", [](auto& c) { c.window()->close(); }, true, {"later"}},
      {"dismiss", [](auto& c) { c.dismiss(); }, true, {"later"}},
      {"close", [](auto& c) { c.close(); }, true, {"later"}},
      {"detected", [](auto& c) { c.permissionDetected(); }, true, {"detected", "explore"}},
      {"detected without explore",
       [](auto& c) { c.permissionDetected(); },
       false,
       {"detected", "later"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    make(false);
    events.clear();
    verifies = 0;
    if (!row.exploreSet) controller->onExplore = nullptr;
    show();
    // Keeps the check from ending, so that each exit happens while one is in flight.
    gate.close();
    controller->checkAction();
    loop.runUntilIdle();
    ASSERT_TRUE(controller->isVerifying());
    row.exit(*controller);
    EXPECT_EQ(events, row.events);
    EXPECT_TRUE(controller->finished());
    EXPECT_FALSE(controller->window()->isVisible());
    EXPECT_FALSE(controller->isPolling());
    // The exit gives up the running check at once and does not wait for the gate.
    EXPECT_FALSE(controller->isVerifying());
    // Nothing after: the cancelled check, more exits, ticks and actions change nothing.
    grant = true;
    // Were the cancelled check still alive, it would now succeed and report a detection.
    gate.open();
    loop.runUntilIdle();
    controller->laterAction();
    controller->permissionDetected();
    controller->primaryAction();
    controller->checkAction();
    controller->refresh(true);
    // Longer than the twenty seconds after which troubleshooting opens and the eight seconds of a
    // restart, so a timer left running would show itself.
    loop.advance(30s);
    EXPECT_EQ(events, row.events);
    // The count is reset for each row, so one means that neither checkAction nor the forced
    // refresh started another check.
    EXPECT_EQ(verifies, 1);
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(controller->deniedAlert(), nullptr);
    // Back to the value the fixture starts with, so that the next row's check cannot succeed by
    // itself.
    grant = false;
  }
}

}  // namespace
}  // namespace quillmark
