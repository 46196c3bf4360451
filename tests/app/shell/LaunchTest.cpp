/*
 * Drives the application's launch, and the events that follow it, through a real AppController
 * whose contacts with the desktop are replaced by hooks. A Start describes what the previous run
 * left; LaunchFixture writes that into defaults and a capture file, builds the controller and
 * records the first-run windows it presents. launch() hands over a file, if there is one, before
 * calling the launch handler, and the remaining work runs when the test drives the loop. Where
 * order counts, tests look both right after the handler returns and once the loop is idle. The
 * last two tests exercise QuillmarkMain without a controller.
 */
#include "ShellTestSupport.h"
#include "app/automation/native/AutomationNative.h"
#include "app/automation/workspace/AutomationJournal.h"
#include "app/automation/workspace/AutomationWorkspace.h"
#include "app/capture/CaptureService.h"
#include "app/capture/ScreenPermissionController.h"
#include "app/editor/EditorWindow.h"
#include "app/editor/EditorWindowController.h"
#include "app/editor/SetupWizardWindowController.h"
#include "app/model/CaptureDocument.h"
#include "app/model/LastCaptureStore.h"
#include "app/render/PNGCompression.h"
#include "app/settings/AppSettings.h"
#include "app/settings/CaptureShortcut.h"
#include "app/settings/ShortcutManager.h"
#include "app/shell/AppController.h"
#include "app/shell/QuillmarkMain.h"
#include "app/shell/ShellWindows.h"
#include "app/updates/AppUpdates.h"
#include "app/windows/WelcomeActionButton.h"
#include "app/windows/WelcomeView.h"
#include "app/windows/WelcomeWindowController.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/tasks/TestLoop.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QPushButton>
#include <QSystemTrayIcon>

#include <gtest/gtest.h>

#include <unistd.h>

namespace quillmark {
namespace {

// Counts the fixtures of this process. Together with the process number it gives each one a
// defaults name of its own, so the flags one case sets are not read by the next.
int suiteCount = 0;

// Compresses with the application's own PNG code, so the store writes and reads real files. An
// empty result is turned into an error text, the form in which the store expects a failure.
LastCaptureStore::PNGEncoder realPNG() {
  return [](const QImage& image) -> Expected<QByteArray, std::string> {
    auto data = PNGCompression::pngData(image);
    if (!data) return unexpected(std::string("no PNG"));
    return *data;
  };
}

// Hot keys that the desktop refuses, as when another program holds them.
class TakenHotKeyService : public test::NullHotKeyService {
 public:
  // Every registration fails the same way, whatever the key, which sends the launch down the path
  // with the alert.
  Expected<HotKeyRef, HotKeyStatus> registerHotKey(std::uint32_t, std::uint32_t,
                                                   HotKeyIdentifier) override {
    return unexpected(HotKeyStatus::alreadyInUse);
  }
};

enum class Shown { nothing, wizard, welcome, guide, demo };

// Turns a recorded step into a word, so a failed comparison prints "guide" and not a number. The
// switch has no default, which lets the compiler warn about an enumerator added later; the last
// return serves values outside the enumeration.
const char* name(Shown shown) {
  switch (shown) {
    case Shown::nothing:
      return "nothing";
    case Shown::wizard:
      return "wizard";
    case Shown::welcome:
      return "welcome";
    case Shown::guide:
      return "guide";
    case Shown::demo:
      return "demo";
  }
  return "?";
}

// What the previous run left and how this one starts.
struct Start {
  // The defaults describe a user who is set up and has granted access, and a case names only what
  // differs from that. Cases use designated initialisers, which C++ requires in the order of
  // declaration, so moving a field here can break the table below.
  bool wizardDone = true;
  bool permission = true;
  bool setupInProgress = false;
  bool setupSkipped = false;
  bool afterUpdate = false;
  bool afterPermissionRestart = false;
  bool automationServer = false;
  bool fileAtLaunch = false;
  bool lastCaptureSaved = false;
};

// One start of the application in a folder and a set of defaults of its own. The controller is
// declared after the loop, settings, updates and store, and so is destroyed before them.
struct LaunchFixture {
  TestLoop loop;
  test::DeferredDeletions deferredDeletions;
  std::filesystem::path folder = test::makeTemporaryFolder("launch");
  UserDefaults defaults{"launch-test-" + std::to_string(::getpid()) + "-" +
                        std::to_string(++suiteCount)};
  AppSettings settings{defaults};
  AppUpdates updates{true, defaults};
  std::shared_ptr<LastCaptureStore> store;
  std::unique_ptr<AppController> controller;
  std::shared_ptr<CaptureDocument> saved;
  // Read by the controller's permission check at every call, not copied into it, so a test can
  // grant access while the application is running.
  bool permission = true;
  // The first-run windows in the order they were brought forward.
  std::vector<Shown> shown;
  std::vector<QString> alerts;

  explicit LaunchFixture(const Start& start, std::unique_ptr<HotKeyService> hotKeys =
                                                 std::make_unique<test::NullHotKeyService>()) {
    // The store of the previous run and that of this one use the same path; the file is the only
    // thing that passes between them.
    const std::filesystem::path plist = folder / "LastCapture.plist";
    if (start.lastCaptureSaved) {
      // What the previous run wrote at its quit.
      auto previous = LastCaptureStore::make(plist, realPNG());
      saved = test::picture(Qt::darkYellow, {120, 90});
      previous->track(saved);
      std::optional<LastCaptureStore::SaveResult> result;
      // Saving is a coroutine that starts on the loop, and it writes to a local variable through a
      // reference. The loop has to run until idle before this block ends, both for the file to
      // exist and for the reference to stay valid.
      startTask([&]() -> Task<> { result = co_await previous->flush(); });
      loop.runUntilIdle();
      // Two things are asked: that the save finished at all, and that it ended without an error.
      EXPECT_TRUE(result && result->hasValue());
    }
    // A new store, as in a new process. It tracks no document until the launch restores one, which
    // the tests use to see whether the launch task has run.
    store = LastCaptureStore::make(plist, realPNG());
    if (!start.wizardDone) defaults.set("setupWizardCompleted", KeyedValue(false));
    if (start.wizardDone) settings.markSetupWizardCompleted();
    if (start.setupInProgress) defaults.set("screenPermissionSetupInProgress", KeyedValue(true));
    if (start.setupSkipped) defaults.set("screenPermissionSetupSkipped", KeyedValue(true));
    if (start.afterUpdate) defaults.set("reopenEditorAfterUpdate", KeyedValue(true));
    if (start.afterPermissionRestart) {
      defaults.set("screenPermissionRestoreEditor", KeyedValue(true));
    }
    // Set before the controller exists, because the hook installed below answers from this field.
    permission = start.permission;

    controller = std::make_unique<AppController>(
        &settings, store, std::move(hotKeys),
        std::make_shared<AutomationJournal>(folder / "RetainedEditors"));
    controller->setUpdates(updates);
    controller->captureService().permissionCheck = [this] { return permission; };
    controller->captureService().permissionRequest = [] {};
    // Editors are created but their windows are not shown, so a test that needs one on the screen
    // shows it itself.
    controller->presentEditor = [](EditorWindowController&) {};
    // A window is recognised by comparing its address with what the controller holds at that
    // moment. The controller must therefore have stored the window before it asks to present it;
    // windows other than these three, such as the settings, leave no entry.
    controller->presentAuxiliaryWindow = [this](QWidget& window) {
      if (&window == controller->setupWizard()) shown.push_back(Shown::wizard);
      if (&window == controller->welcomeWindow()) shown.push_back(Shown::welcome);
      if (controller->permissionGuide() && &window == controller->permissionGuide()->window())
        shown.push_back(Shown::guide);
    };
    controller->showDemo = [this] { shown.push_back(Shown::demo); };
    controller->presentQuitFailure = [this](const QString& message) { alerts.push_back(message); };
    // The controller is told that no modal window is up, whatever other tests have left open, so
    // the outcome does not depend on them.
    controller->hasModalWindow = [] { return false; };
  }

  QStringList arguments(const Start& start) const {
    QStringList list;
    if (start.automationServer) list << QStringLiteral("--automation-server");
    return list;
  }

  // As the program starts: files first, then the launch handler.
  void launch(const Start& start) {
    const QStringList list = arguments(start);
    if (start.fileAtLaunch) {
      // A real picture of 70 × 50, a size no other capture here has, so the test can tell by the
      // size that this file was opened and not the saved one of 120 × 90.
      const std::filesystem::path file = folder / "given.png";
      QImage image(70, 50, QImage::Format_RGB32);
      image.fill(Qt::darkBlue);
      image.save(QString::fromStdString(file.string()));
      controller->openFiles({QString::fromStdString(file.string())});
    }
    controller->applicationDidFinishLaunching(list);
  }

  // Compares identities and not pictures. The restored document is a new object read from the
  // file, so a match also shows that the id survived saving and loading.
  bool showsSavedCapture() const {
    return saved && controller->editor() &&
           controller->editor()->captureDocument().id() == saved->id();
  }
};

// A start and what it must lead to. The list of windows is compared in order and with repeats, so
// presenting the same window twice is a different outcome from presenting it once.
struct LaunchCase {
  const char* name;
  Start start;
  std::vector<Shown> shown;
  bool reopensLastCapture;
  bool permissionRequired;
};

// Each row gets a fresh fixture, runs the launch to its end and is then compared. A row with both
// guides, for example, expects one from the handler and another from the launch task once the last
// capture is back; the next test shows that these are two separate steps.
TEST(Launch, SettingsAndArgumentsDecideWhatTheLaunchOpens) {
  const LaunchCase cases[] = {
      {"a first start shows the wizard, even with access",
       {.wizardDone = false},
       {Shown::wizard},
       false,
       false},
      {"set up, with access and no editor: the welcome window", {}, {Shown::welcome}, false, false},
      {"no access and the setup skipped: the demo",
       {.permission = false, .setupSkipped = true},
       {Shown::demo},
       false,
       true},
      {"no access, never asked: the guide", {.permission = false}, {Shown::guide}, false, true},
      {"a setup under way: the guide",
       {.permission = false, .setupInProgress = true},
       {Shown::guide},
       false,
       true},
      {"after an update: the last capture, no first-run window",
       {.afterUpdate = true, .lastCaptureSaved = true},
       {},
       true,
       false},
      {"after an update without a last capture: the first run after all",
       {.afterUpdate = true},
       {Shown::welcome},
       false,
       false},
      {"after an update with the wizard still due: both",
       {.wizardDone = false, .afterUpdate = true, .lastCaptureSaved = true},
       {Shown::wizard},
       true,
       false},
      {"the assistant server after an update: nothing",
       {.afterUpdate = true, .automationServer = true, .lastCaptureSaved = true},
       {},
       false,
       false},
      {"the assistant server on a first start: nothing",
       {.wizardDone = false, .permission = false, .automationServer = true},
       {},
       false,
       false},
      {"a file at launch: neither the last capture nor a first-run window",
       {.wizardDone = false,
        .afterPermissionRestart = true,
        .fileAtLaunch = true,
        .lastCaptureSaved = true},
       {},
       false,
       false},
      {"after a permission restart: the first run, then the last capture and the guide again",
       {.permission = false,
        .setupInProgress = true,
        .afterPermissionRestart = true,
        .lastCaptureSaved = true},
       {Shown::guide, Shown::guide},
       true,
       true},
      {"after a permission restart with nothing saved: the first run twice",
       {.afterPermissionRestart = true},
       {Shown::welcome, Shown::welcome},
       false,
       false},
  };
  for (const LaunchCase& item : cases) {
    SCOPED_TRACE(item.name);
    LaunchFixture fixture(item.start);
    fixture.launch(item.start);
    fixture.loop.runUntilIdle();
    std::vector<std::string> expected, actual;
    for (Shown shown : item.shown) expected.push_back(name(shown));
    for (Shown shown : fixture.shown) actual.push_back(name(shown));
    EXPECT_EQ(actual, expected);
    EXPECT_EQ(fixture.showsSavedCapture(), item.reopensLastCapture);
    EXPECT_EQ(fixture.controller->screenshotPermissionRequired(), item.permissionRequired);
    EXPECT_EQ(fixture.controller->launchedForAutomation(), item.start.automationServer);
    // With the loop idle, no row may leave the launch task waiting, not even those that open
    // nothing.
    EXPECT_TRUE(fixture.controller->launchTask().isFinished());
    // Both restart flags must be gone after every launch, including those of the assistant server
    // and with a file, where nothing was reopened. A flag left behind would act on some later,
    // ordinary start.
    EXPECT_FALSE(fixture.defaults.hasValue("screenPermissionRestoreEditor"));
    EXPECT_FALSE(fixture.defaults.hasValue("reopenEditorAfterUpdate")) << "read once";
    if (item.start.lastCaptureSaved) {
      // Restored in every case; only the reopening differs.
      ASSERT_NE(fixture.store->trackedDocument(), nullptr);
      // With a file at launch the test asks only that some document is tracked; without one it
      // must be the saved capture.
      if (!item.start.fileAtLaunch) {
        EXPECT_EQ(fixture.store->trackedDocument()->id(), fixture.saved->id());
      }
    }
    if (item.start.fileAtLaunch) {
      ASSERT_NE(fixture.controller->editor(), nullptr);
      EXPECT_EQ(fixture.controller->editor()->captureDocument().image().image().size(),
                QSize(70, 50));
    }
  }
}

// Checks the state between the two halves of a launch. When the handler returns, one window is up,
// nothing is restored and the restart flag is still set; everything else waits for the loop.
TEST(Launch, TheFirstRunWindowComesBeforeTheLaunchTaskRuns) {
  const Start start{.afterPermissionRestart = true, .lastCaptureSaved = true};
  LaunchFixture fixture(start);
  fixture.launch(start);
  // The handler has returned: its first-run window is up, the task not begun.
  EXPECT_EQ(fixture.shown.size(), 1u);
  EXPECT_EQ(fixture.store->trackedDocument(), nullptr) << "only the task restores";
  EXPECT_EQ(fixture.controller->editor(), nullptr);
  EXPECT_TRUE(fixture.defaults.hasValue("screenPermissionRestoreEditor"));
  fixture.loop.runUntilIdle();
  EXPECT_TRUE(fixture.showsSavedCapture());
}

TEST(Launch, AHotKeyAlertHoldsTheRestOfTheLaunchUntilDismissed) {
  const Start start{.afterPermissionRestart = true, .lastCaptureSaved = true};
  LaunchFixture fixture(start, std::make_unique<TakenHotKeyService>());
  QString message;
  std::function<void()> dismiss;
  // Keeps the continuation instead of calling it, which is how an alert behaves while the user has
  // not answered. The launch has to stop there: no window, no restored capture and not even a
  // launch task.
  fixture.controller->presentLaunchAlert = [&](const QString& text, std::function<void()> then) {
    message = text;
    dismiss = std::move(then);
  };
  fixture.launch(start);
  fixture.loop.runUntilIdle();
  EXPECT_FALSE(message.isEmpty());
  EXPECT_TRUE(fixture.shown.empty());
  EXPECT_FALSE(fixture.controller->launchTask().isValid());
  EXPECT_EQ(fixture.store->trackedDocument(), nullptr);
  // The status item and its menu are already there.
  EXPECT_NE(fixture.controller->statusItem(), nullptr);

  ASSERT_TRUE(dismiss);
  // The first-run window appears within this call, before the loop runs again; the restored
  // capture follows only with the loop.
  dismiss();
  EXPECT_EQ(fixture.shown.size(), 1u);
  fixture.loop.runUntilIdle();
  EXPECT_TRUE(fixture.showsSavedCapture());
}

// Runs the question asked before an update restart against each state of the editor, then the hook
// called at the relaunch itself. A refused restart must explain itself with an alert and leave no
// flag to reopen the editor.
TEST(Launch, TheUpdateRestartAsksAndRemembersTheEditor) {
  struct RestartCase {
    const char* name;
    bool editor;
    int windowState;  // 0 hidden, 1 shown, 2 minimised
    bool panelUp;
    bool exporting;
    bool allowed;
    bool reopen;
    const char* alert;
  };
  const RestartCase cases[] = {
      {"no editor", false, 0, false, false, true, false, nullptr},
      {"an editor on screen", true, 1, false, false, true, true, nullptr},
      {"a minimised editor", true, 2, false, false, true, true, nullptr},
      {"an editor closed away", true, 0, false, false, true, false, nullptr},
      {"an open panel", false, 0, true, false, false, false,
       "Finish the current dialog before restarting to update."},
      {"an export", true, 1, false, true, false, false,
       "Finish the current capture, import, or export before quitting or restarting Quillmark."},
  };
  for (const RestartCase& item : cases) {
    SCOPED_TRACE(item.name);
    const Start start;
    LaunchFixture fixture(start);
    fixture.launch(start);
    fixture.loop.runUntilIdle();
    AppController& controller = *fixture.controller;
    if (item.editor) {
      // The fixture does not show editors, so the window stays hidden unless the row asks
      // otherwise. That is the state 0 with an editor: one that exists but has been closed away,
      // and so must not be reopened.
      controller.openEditor(test::picture());
      EditorWindow& window = *controller.editor()->window();
      if (item.windowState == 1) window.show();
      if (item.windowState == 2) window.showMinimized();
      if (item.exporting) controller.editor()->setExporting(true);
    }
    if (item.panelUp) {
      // The hook neither shows the dialog nor reports an end, so to the controller the panel stays
      // open for the rest of the row.
      controller.presentFileOpenPanel = [](QFileDialog&, auto) {};
      controller.openFile();
    }
    ASSERT_TRUE(fixture.updates.prepareToRestart);
    // An optional tells "no answer yet" from "refused"; the answer may arrive only once the loop
    // has run.
    std::optional<bool> answer;
    fixture.updates.prepareToRestart([&](bool allowed) { answer = allowed; });
    fixture.loop.runUntilIdle();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, item.allowed);
    EXPECT_EQ(fixture.defaults.boolForKey("reopenEditorAfterUpdate"), item.reopen);
    EXPECT_EQ(fixture.alerts.empty(), item.alert == nullptr);
    if (item.alert && !fixture.alerts.empty()) {
      EXPECT_EQ(fixture.alerts.front().toStdString(), item.alert);
    }
    // The relaunch hook records the same state without asking.
    fixture.defaults.removeObject("reopenEditorAfterUpdate");
    fixture.updates.willRelaunch();
    // Only the window's state counts here. In the export row the question above was refused and
    // recorded nothing, yet this hook records true, because the editor is on the screen.
    EXPECT_EQ(fixture.defaults.boolForKey("reopenEditorAfterUpdate"),
              item.editor && item.windowState != 0);
    // Ends the pretended export and hides the window, so the row leaves neither behind when its
    // fixture is destroyed.
    if (item.editor) {
      controller.editor()->setExporting(false);
      controller.editor()->window()->hide();
    }
  }
}

TEST(Launch, ARefusedQuitAbandonsTheUpdateRestart) {
  const Start start;
  LaunchFixture fixture(start);
  fixture.launch(start);
  fixture.loop.runUntilIdle();
  AppController& controller = *fixture.controller;
  // Reaching the real end of the application would mean the refusal did not work, so the hook
  // turns that into a failure.
  controller.termination().terminate = [] { ADD_FAILURE() << "the quit was refused"; };
  controller.openEditor(test::picture());
  controller.editor()->setExporting(true);
  // The generation identifies one attempt at restarting. A different value after the refused quit
  // shows that the attempt was given up, so a late answer to it can be told from a new one.
  const QUuid before = fixture.updates.restartGeneration();
  controller.quit();
  fixture.loop.runUntilIdle();
  EXPECT_NE(fixture.updates.restartGeneration(), before);
  controller.editor()->setExporting(false);
}

TEST(Launch, NewShortcutsReachTheWelcomeWindow) {
  const Start start;
  LaunchFixture fixture(start);
  fixture.launch(start);
  fixture.loop.runUntilIdle();
  AppController& controller = *fixture.controller;
  ASSERT_NE(controller.welcome(), nullptr);
  // The callback used below belongs to the settings window, so that window has to exist first.
  controller.openSettings();
  // Control-Option-5 for the area.
  const CaptureShortcut area{23, 0x1000 | 0x800};
  // Calls what the settings window calls when the user enters shortcuts, with a new one for the
  // area and the present one for the full screen. A true result means they were accepted; only
  // then is the welcome window expected to name the new one.
  ASSERT_TRUE(controller.settingsWindow()->onShortcuts(area, fixture.settings.fullShortcut()));
  EXPECT_TRUE(controller.welcome()->welcomeView().areaButton()->accessibleDescription().endsWith(
      QString::fromStdString(area.symbolDescription())));
}

TEST(Launch, DisplayChangesWakeAndActivationReachTheServices) {
  const Start start{.permission = false, .setupSkipped = true};
  LaunchFixture fixture(start);
  fixture.launch(start);
  fixture.loop.runUntilIdle();
  AppController& controller = *fixture.controller;
  // Taken after the launch, which may have advanced the number already. The change of displays and
  // the wake must together add two, so neither is lost and neither counts twice.
  const std::int64_t generation = controller.captureService().metadata().generation();
  controller.displaysChanged();
  controller.wake();
  EXPECT_EQ(controller.captureService().metadata().generation(), generation + 2);

  controller.openEditor(test::picture());
  EXPECT_FALSE(controller.editor()->screenshotSetupBanner().isHidden()) << "no access: the banner";
  // Granting access alone changes nothing the controller can see. It learns of it when the
  // application becomes active, as after a visit to the settings, and must then drop the
  // requirement and hide the banner of the editor that is already open.
  fixture.permission = true;
  controller.applicationDidBecomeActive();
  EXPECT_FALSE(controller.screenshotPermissionRequired());
  EXPECT_TRUE(controller.editor()->screenshotSetupBanner().isHidden());
}

TEST(Launch, TerminationDropsQueuedFilesAndReleasesTheHotKeys) {
  const Start start;
  LaunchFixture fixture(start);
  fixture.launch(start);
  fixture.loop.runUntilIdle();
  // Leaves an import under way, because the loop is not run before the termination. Running it
  // afterwards gives the queued file its chance to open, which must not happen any more.
  test::startFileImport(*fixture.controller);
  EXPECT_TRUE(fixture.controller->isImportingFiles());
  fixture.controller->applicationWillTerminate();
  fixture.loop.runUntilIdle();
  EXPECT_FALSE(fixture.controller->isImportingFiles());
  EXPECT_EQ(fixture.controller->pendingImportCount(), 0u);
  EXPECT_EQ(fixture.controller->editor(), nullptr) << "the queued file never opened";
  EXPECT_FALSE(fixture.controller->shortcuts().hasHandler());
}

// A slider drag opens an undo step that normally closes when the drag ends. A menu can interrupt
// the drag, so both menu hooks have to close the step themselves; no end of the drag is reported
// in this test.
TEST(Launch, OpeningAMenuEndsTheEditorsPendingEdits) {
  const Start start;
  LaunchFixture fixture(start);
  fixture.launch(start);
  fixture.loop.runUntilIdle();
  AppController& controller = *fixture.controller;
  controller.openEditor(test::picture());
  EditorWindowController& editor = *controller.editor();
  for (const bool statusMenu : {true, false}) {
    SCOPED_TRACE(statusMenu ? "status menu" : "Capture menu");
    // A slider drag of the tool options under way.
    editor.styleTrackingChanged(true);
    // Without an open step the check after the menu would hold for no reason, so this is required
    // in each round, the second one included.
    ASSERT_TRUE(editor.styleUndoOpen());
    if (statusMenu) {
      controller.statusMenuWillOpen();
    } else {
      controller.menuWillOpen();
    }
    EXPECT_FALSE(editor.styleUndoOpen());
  }
}

TEST(Launch, AssistantActivityShowsOnTheStatusItemAndSetupCompletionClosesTheWizard) {
  const Start start{.wizardDone = false};
  LaunchFixture fixture(start);
  fixture.launch(start);
  fixture.loop.runUntilIdle();
  AppController& controller = *fixture.controller;
  ASSERT_NE(controller.statusItem(), nullptr);
  AutomationWorkspace& workspace = controller.automationWorkspace();
  ASSERT_TRUE(workspace.onActivity);

  // The number of assistant tasks in progress, reported as the workspace would. The tool tip
  // depends on whether there are any, and has to return to the plain name at zero.
  workspace.onActivity(2);
  EXPECT_EQ(controller.assistantActivityCount, 2);
  EXPECT_EQ(controller.statusItem()->toolTip(), QStringLiteral("Quillmark — assistant working"));
  workspace.onActivity(0);
  EXPECT_EQ(controller.assistantActivityCount, 0);
  EXPECT_EQ(controller.statusItem()->toolTip(), QStringLiteral("Quillmark"));

  ASSERT_NE(controller.setupWizard(), nullptr);
  // The same hook reports both outcomes. Only a completed setup may close the wizard, and the
  // controller then gives up its pointer, so the last check sees null.
  workspace.native->setupCompletionChanged(false);
  EXPECT_NE(controller.setupWizard(), nullptr) << "an unfinished setup closes nothing";
  workspace.native->setupCompletionChanged(true);
  EXPECT_EQ(controller.setupWizard(), nullptr);
}


// Qt's own file dialog remembers folders in a settings file whose place follows from the
// configuration folder. The variable is therefore changed before placeToolkitSettings is called,
// and put back once the dialog is gone.
TEST(Launch, TheFileDialogKeepsItsHistoryInOurSettingsFolder) {
  const std::filesystem::path config = test::makeTemporaryFolder("toolkit-settings");
  const QByteArray previous = qgetenv("XDG_CONFIG_HOME");
  qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(config.string()));
  QuillmarkMain::placeToolkitSettings();
  {
    // The inner block matters: Qt writes the dialog's history when the dialog is destroyed, so it
    // has to end before the files are looked for and before the variable is restored. The
    // desktop's native dialog would not write this file, hence the option on the next line.
    QFileDialog dialog(nullptr, QStringLiteral("Open"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setDirectory(QString::fromStdString(config.string()));
    dialog.show();
    QApplication::processEvents();
    dialog.reject();
  }
  qputenv("XDG_CONFIG_HOME", previous);
  // Not Qt's own file in the configuration folder, but one in ours.
  EXPECT_FALSE(std::filesystem::exists(config / "QtProject.conf"));
  EXPECT_TRUE(std::filesystem::exists(config / "Quillmark" / "QtProject.conf"));
  // Everything for the owner and nothing for group or others, that is mode 0700. The mask leaves
  // out special bits such as set-group-id, which a parent folder may pass on.
  EXPECT_EQ(std::filesystem::status(config / "Quillmark").permissions() &
                std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
}

// A name travels to the running instance as a path in this start's folder,
// whether a file of that name exists here or not.
TEST(Launch, EveryNameIsForwardedAbsoluteAgainstTheCallersFolder) {
  // The running instance may have been started in another folder, where a relative name would mean
  // another file. So "sub/picture.png" is joined to this folder, while a path that is already
  // absolute and the option pass through unchanged and in the same order.
  const QString here = QDir::currentPath();
  EXPECT_EQ(QuillmarkMain::forwardedArguments(
                {"not-here.png", "sub/picture.png", "/tmp/absolute.png", "--automation-server"}),
            (QStringList{here + "/not-here.png", here + "/sub/picture.png", "/tmp/absolute.png",
                         "--automation-server"}));
}

}  // namespace
}  // namespace quillmark
