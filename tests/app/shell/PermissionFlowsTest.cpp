/*
 * Drives the application controller's screen-permission flow with the system check replaced by a
 * flag, so access can be refused or granted at will. A fixture builds the controller and swaps its
 * outward hooks for counters and recorders. The tests open the guide or ask for setup, take one of
 * the guide's exits or its restart, then read the outcome from the controller, the counters and
 * the stored defaults. While access stays refused, a capture asked for after an exit shows up as a
 * newly opened guide that holds it.
 */
#include "ShellTestSupport.h"
#include "app/capture/CaptureService.h"
#include "app/capture/ScreenPermissionController.h"
#include "app/editor/EditorWindow.h"
#include "app/editor/EditorWindowController.h"
#include "app/editor/ImageImportDropOverlay.h"
#include "app/model/CaptureDocument.h"
#include "app/model/ImageRef.h"
#include "app/model/LastCaptureStore.h"
#include "app/settings/AppSettings.h"
#include "app/shell/AppController.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/tasks/TestLoop.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QPointer>

#include <gtest/gtest.h>

#include <stdexcept>

#include <unistd.h>

namespace quillmark {
namespace {

// Raised before use, so the first fixture in a process with id 4711 gets the suite
// "permission-test-4711-1" and the next one ends in "-2". The process id keeps test programs
// running side by side out of each other's defaults.
int suiteCount = 0;

// Member order matters: the settings are built on the defaults, and the controller is given the
// settings and the store, so these must be built before it and destroyed after it. The loop comes
// first and so outlives everything that may post work to it.
struct PermissionFixture {
  TestLoop loop;
  test::DeferredDeletions deferredDeletions;
  // A suite of its own each time: fixtures made in a loop share addresses.
  UserDefaults defaults{"permission-test-" + std::to_string(::getpid()) + "-" +
                        std::to_string(++suiteCount)};
  AppSettings settings{defaults};
  // Has no file to keep the capture in, and its encoder succeeds with fixed bytes, so no outcome
  // here depends on a failed encoding.
  std::shared_ptr<LastCaptureStore> store = LastCaptureStore::make(std::nullopt, [](const QImage&) {
    return Expected<QByteArray, std::string>(QByteArray("png"));
  });
  AppController controller{&settings, store, std::make_unique<test::NullHotKeyService>()};
  // Read anew on each permission check, so a test can flip it between two steps to play the user
  // granting access.
  bool granted = false;
  int welcomes = 0;
  int demos = 0;
  int editorsPresented = 0;
  std::vector<QString> alerts;

  // The hooks capture this, so a fixture must stay where it was built. The permission request does
  // nothing: asking never changes the answer, only the test does.
  PermissionFixture() {
    controller.captureService().permissionCheck = [this] { return granted; };
    controller.captureService().permissionRequest = [] {};
    controller.presentEditor = [this](EditorWindowController&) { ++editorsPresented; };
    controller.presentAuxiliaryWindow = [](QWidget&) {};
    controller.presentWelcome = [this] { ++welcomes; };
    controller.showDemo = [this] { ++demos; };
    controller.presentQuitFailure = [this](const QString& message) { alerts.push_back(message); };
  }

  // Call it only while a guide is open, since it hands out a reference to the controller's current
  // one. After an exit the reference must be fetched again.
  ScreenPermissionController& guide() {
    EXPECT_NE(controller.permissionGuide(), nullptr);
    return *controller.permissionGuide();
  }

  // With access still refused, a capture the shell asks for reopens the
  // guide holding that capture: how the tests see which capture was asked.
  std::optional<CaptureMode> requestedCapture() {
    // Empty has two meanings: no guide is open, or one is open without a pending capture. Works
    // only while granted is false, because a capture that is let through opens no guide.
    if (!controller.permissionGuide()) return std::nullopt;
    return controller.pendingPermissionCapture();
  }

  // Runs the guide's restart to its end on the test loop. The result and the task live in this
  // frame and the started coroutine refers to both, so the loop has to finish it before the
  // return. A restart that never finished is reported as a failure and counts as false.
  bool restart() {
    std::optional<bool> result;
    Task<bool> task = guide().restartApplication();
    startTask([&]() -> Task<> { result = co_await std::move(task); });
    loop.runUntilIdle();
    EXPECT_TRUE(result.has_value());
    return result.value_or(false);
  }
};

// One way out of the guide and what must follow. The last five fields are expectations: the
// capture asked for, the three counters and whether the skipped mark is stored. A row ending in
// "std::nullopt, 0, 0, 1, true" thus expects no capture, one editor brought forward and the mark.
struct ExitCase {
  const char* name;
  std::optional<CaptureMode> pending;
  bool withEditor;
  void (*exit)(ScreenPermissionController&);
  std::optional<CaptureMode> captureRuns;
  int welcomes;
  int demos;
  int editorsPresented;
  bool skipped;
};

TEST(PermissionFlows, EachExitOfTheGuideGoesItsWay) {
  // These lambdas capture nothing, which is what lets them convert to the plain function pointer
  // in ExitCase.
  const auto continueExit = [](ScreenPermissionController& g) { g.onContinue(); };
  const auto exploreExit = [](ScreenPermissionController& g) { g.onExplore(); };
  const auto laterExit = [](ScreenPermissionController& g) { g.onLater(); };
  const ExitCase cases[] = {
      {"continue runs the pending capture", CaptureMode::fullScreen(), false, continueExit,
       CaptureMode::fullScreen(), 0, 0, 0, false},
      {"continue without one captures an area", std::nullopt, false, continueExit,
       CaptureMode::area(), 0, 0, 0, false},
      {"explore runs the pending capture", CaptureMode::fullScreen(), false, exploreExit,
       CaptureMode::fullScreen(), 0, 0, 0, false},
      {"explore without one welcomes", std::nullopt, false, exploreExit, std::nullopt, 1, 0, 0,
       false},
      {"later with an editor brings it forward", CaptureMode::area(), true, laterExit, std::nullopt,
       0, 0, 1, true},
      {"later without an editor shows the demo", CaptureMode::area(), false, laterExit,
       std::nullopt, 0, 1, 0, true},
  };
  for (const ExitCase& item : cases) {
    SCOPED_TRACE(item.name);
    PermissionFixture fixture;
    if (item.withEditor) fixture.controller.openEditor(test::picture(Qt::darkCyan));
    // Opening the editor may already have presented it, so the count starts again here and holds
    // only what the exit does.
    fixture.editorsPresented = 0;
    fixture.controller.showPermissionGuide(item.pending);
    ScreenPermissionController* shown = fixture.controller.permissionGuide();
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(fixture.controller.screenshotPermissionRequired());
    // Stores the in-progress mark first; without it the later check that the exit removed the mark
    // would prove nothing.
    shown->onSetupStarted();
    EXPECT_TRUE(fixture.defaults.boolForKey("screenPermissionSetupInProgress"));

    item.exit(*shown);
    // Compared with the old pointer rather than with null: in the rows that ask for a capture, the
    // refused access has already opened a new guide.
    EXPECT_NE(fixture.controller.permissionGuide(), shown) << "the exit lets the guide go";
    EXPECT_EQ(fixture.requestedCapture(), item.captureRuns);
    EXPECT_EQ(fixture.welcomes, item.welcomes);
    EXPECT_EQ(fixture.demos, item.demos);
    EXPECT_EQ(fixture.editorsPresented, item.editorsPresented);
    // Asks whether the key exists, because a mark left behind as false would also read as false
    // through boolForKey.
    EXPECT_FALSE(fixture.defaults.hasValue("screenPermissionSetupInProgress"));
    EXPECT_EQ(fixture.defaults.hasValue("screenPermissionSetupSkipped"), item.skipped);
    // Carries out the pending deleteLater calls while this row's fixture still exists, so no old
    // guide or window lingers into the next row.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

TEST(PermissionFlows, AskingAgainBeforeTheGrantKeepsThePendingCapture) {
  PermissionFixture fixture;
  // Access is refused, so the request opens the guide and leaves the full-screen capture waiting
  // in it.
  fixture.controller.requestCapture(CaptureMode::fullScreen());
  ScreenPermissionController* first = fixture.controller.permissionGuide();
  ASSERT_NE(first, nullptr);
  // This call names no capture. It must bring the open guide forward without replacing the waiting
  // full-screen capture by nothing.
  fixture.controller.setUpScreenshots();
  EXPECT_EQ(fixture.controller.permissionGuide(), first) << "the same guide comes forward";
  EXPECT_EQ(fixture.controller.pendingPermissionCapture(), CaptureMode::fullScreen());

  // With access now there, exploring runs the waiting capture instead of the welcome, and the
  // capture passes its check.
  fixture.granted = true;
  first->onExplore();
  EXPECT_EQ(fixture.controller.permissionGuide(), nullptr) << "the capture ran: no guide again";
  EXPECT_EQ(fixture.controller.pendingPermissionCapture(), std::nullopt);
  EXPECT_EQ(fixture.welcomes, 0);
}

TEST(PermissionFlows, SettingUpWithAccessAlreadyThereOpensNoGuide) {
  PermissionFixture fixture;
  fixture.controller.openEditor(test::picture(Qt::darkCyan));
  // Sets up the leftovers of an earlier, unfinished setup: the banner flag and both stored marks.
  // Finding access already granted has to clear all three.
  fixture.controller.setScreenshotPermissionRequired(true);
  fixture.defaults.set("screenPermissionSetupInProgress", KeyedValue(true));
  fixture.defaults.set("screenPermissionSetupSkipped", KeyedValue(true));
  fixture.granted = true;
  fixture.controller.setUpScreenshots();
  EXPECT_EQ(fixture.controller.permissionGuide(), nullptr);
  EXPECT_EQ(fixture.welcomes, 1);
  EXPECT_FALSE(fixture.controller.screenshotPermissionRequired());
  EXPECT_FALSE(fixture.defaults.hasValue("screenPermissionSetupInProgress"));
  EXPECT_FALSE(fixture.defaults.hasValue("screenPermissionSetupSkipped"));
}

TEST(PermissionFlows, TheGuidesDetectionHidesTheBanner) {
  PermissionFixture fixture;
  fixture.controller.showPermissionGuide(CaptureMode::area());
  // The flag granted is still false, so the banner can only go because of the guide's own signal,
  // not because of a fresh check.
  fixture.guide().onDetected();
  EXPECT_FALSE(fixture.controller.screenshotPermissionRequired());
}

TEST(PermissionFlows, TheRestartSavesMarksTheSetupAndStartsTheReplacement) {
  // The field keysSet tells how far the restart got, result whether it succeeded. They differ when
  // the replacement fails to start: the marks are stored and one launch is tried, yet the result
  // is false.
  struct RestartCase {
    const char* name;
    bool modal;
    bool exporting;
    bool launchFails;
    bool result;
    bool keysSet;
    QString alert;
  };
  const RestartCase cases[] = {
      {"started", false, false, false, true, true, {}},
      {"modal window", true, false, false, false, false, {}},
      {"export under way", false, true, false, false, false,
       QStringLiteral("Finish the current capture, import, or export before quitting or "
                      "restarting Quillmark.")},
      {"replacement not started", false, false, true, false, true,
       QStringLiteral("Quillmark couldn’t reopen. Your work is saved. Quit and open Quillmark "
                      "again from your applications menu.")},
  };
  for (const RestartCase& item : cases) {
    SCOPED_TRACE(item.name);
    PermissionFixture fixture;
    fixture.controller.openEditor(test::picture(Qt::darkCyan));
    // Replaces the controller's own modal check by the row's answer, so no real dialog is needed
    // here.
    fixture.controller.hasModalWindow = [&item] { return item.modal; };
    fixture.controller.editor()->setExporting(item.exporting);
    int launches = 0;
    fixture.controller.launchAfterPermissionRestart = [&] {
      ++launches;
      // A launch hook reports failure by throwing. The restart must turn that into the alert and a
      // false result, not let the exception out.
      if (item.launchFails) throw std::runtime_error("no program");
    };
    fixture.controller.showPermissionGuide(CaptureMode::area());
    EXPECT_EQ(fixture.restart(), item.result);
    EXPECT_EQ(launches, item.keysSet ? 1 : 0);
    EXPECT_EQ(fixture.defaults.boolForKey("screenPermissionSetupInProgress"), item.keysSet);
    EXPECT_EQ(fixture.defaults.boolForKey("screenPermissionRestoreEditor"), item.keysSet);
    // A refusal need not speak: the modal row returns false with no alert, since a dialog is
    // already waiting for the user.
    if (item.alert.isEmpty()) {
      EXPECT_TRUE(fixture.alerts.empty());
    } else {
      EXPECT_EQ(fixture.alerts, std::vector<QString>{item.alert});
    }
    fixture.controller.editor()->setExporting(false);
  }
}

// The program's own alerts, each left up: one application-modal, one as a
// sheet of the editor's window. Either keeps the restart from doing anything,
// through the controller's own checks; once it is answered the restart goes on.
TEST(PermissionFlows, ARestartUnderAModalAlertOrAnEditorsSheetDoesNothing) {
  struct ModalCase {
    const char* name;
    bool onEditor;
  };
  for (const ModalCase item : {ModalCase{"application-modal alert", false},
                               ModalCase{"sheet on the editor's window", true}}) {
    SCOPED_TRACE(item.name);
    PermissionFixture fixture;
    fixture.controller.openEditor(test::picture(Qt::darkCyan));
    QWidget* window = fixture.controller.editor()->window();
    // The fixture only counts presented editors, so the window must be shown by hand for a sheet
    // to stand over it.
    window->show();
    int launches = 0;
    fixture.controller.launchAfterPermissionRestart = [&] { ++launches; };
    fixture.controller.showPermissionGuide(CaptureMode::area());
    fixture.controller.editor()->setExporting(true);

    // The parent decides the kind of alert: with the editor's window it blocks that window only,
    // with none it blocks the whole application.
    showAlert(QStringLiteral("Something else needs an answer first."),
              item.onEditor ? window : nullptr);
    // Held through QPointer because the alert may be deleted once closed; the pointer then becomes
    // null instead of dangling.
    QPointer<QWidget> alert = QApplication::activeModalWidget();
    ASSERT_TRUE(alert) << "the alert is not modal";
    ASSERT_EQ(alert->windowModality(), item.onEditor ? Qt::WindowModal : Qt::ApplicationModal);

    EXPECT_FALSE(fixture.restart());
    EXPECT_EQ(launches, 0);
    EXPECT_FALSE(fixture.defaults.hasValue("screenPermissionSetupInProgress"));
    EXPECT_FALSE(fixture.defaults.hasValue("screenPermissionRestoreEditor"));
    // The quit's preparation would have refused the export with an alert.
    EXPECT_TRUE(fixture.alerts.empty()) << "the quit's preparation ran";
    EXPECT_TRUE(fixture.controller.editor());
    EXPECT_TRUE(alert && alert->isVisible());

    // Answered, it no longer stands in the way.
    fixture.controller.editor()->setExporting(false);
    // Both obstacles have to go. With the export still running, the restart would be refused for
    // that reason even after the alert is answered.
    alert->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The refused attempt left the guide open, so the same guide is asked a second time.
    EXPECT_TRUE(fixture.restart());
    EXPECT_EQ(launches, 1);
  }
}

}  // namespace
}  // namespace quillmark
