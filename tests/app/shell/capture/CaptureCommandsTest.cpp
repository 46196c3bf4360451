/*
 * Checks how capture commands run from request to open editor, with the system around them
 * replaced by handlers that record calls and return values chosen by the test. A test sets fields
 * on the fixture, starts a command, drives the event loop until idle and then reads the counters
 * and lists. Closing the gate holds a rectangle capture halfway, so the state during a run can be
 * seen. An area capture needs a second step: the test takes the stored selection completion and
 * calls it with a rectangle, or with nothing to cancel, then runs the loop again.
 */
#include "app/shell/capture/CaptureCommands.h"

#include "app/model/CaptureDocument.h"
#include "tests/app/capture/CaptureFakes.h"
#include "tests/platform/log/CapturingSink.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QWidget>

namespace quillmark {
namespace {

using test::filled;
using test::Gate;
using test::InstalledScreens;

// Reported as the process's own ID, so a frontmost application with this number counts as this
// program and not as the one to go back to.
constexpr std::int32_t ownPID = 4242;
const RunningApplication browser{1001, "browser"};
const RunningApplication terminal{1002, "terminal"};

// The handlers capture the fixture and read its fields when they are called, so a test can change
// a result after the commands were built. Failure fields that hold no value mean success.
class CaptureCommandsTest : public test::LoggingTest {
 protected:
  CaptureCommandsTest() : screens({test::screen(1, Rect(0, 0, 200, 100))}) {
    environment.processID = ownPID;
    environment.hasPermission = [this] { return permission; };
    environment.invalidateAccess = [this] { ++invalidations; };
    environment.areaSnapshot = [this]() -> Task<Expected<AreaCaptureSnapshot, CaptureFailure>> {
      // Counted before the failure check, so a failed attempt is counted too.
      ++snapshots;
      if (snapshotFailure) co_return unexpected(*snapshotFailure);
      AreaCaptureSnapshot snapshot;
      // The frozen display has scale 1, so a selection of 40 by 30 points cuts out 40 by 30
      // pixels. The live capture below uses scale 2, which lets a test tell the two sources apart
      // by image size.
      snapshot.frames.push_back({{1, Rect(0, 0, 200, 100), 1}, filled(200, 100, Qt::darkGreen)});
      co_return snapshot;
    };
    environment.beginSelection =
        [this](const AreaCaptureSnapshot&,
               CaptureCommands::SelectionCompletion completion) -> Expected<void, CaptureFailure> {
      // On failure the completion is not stored, so a test that finds selection set knows the
      // overlay opened.
      if (selectionFailure) return unexpected(*selectionFailure);
      selection = std::move(completion);
      return {};
    };
    environment.prepareCapture = [this](bool) -> Task<Expected<void, CaptureFailure>> {
      ++preparations;
      if (prepareFailure) co_return unexpected(*prepareFailure);
      co_return Expected<void, CaptureFailure>{};
    };
    environment.fullScreenFrame = [this] { return screenFrame; };
    environment.captureRect = [this](Rect rect) -> Task<Expected<CapturedImage, CaptureFailure>> {
      // The rectangle is recorded before the wait at the gate, so a closed gate still shows that
      // the capture was asked for. The failure is read after the wait.
      capturedRects.push_back(rect);
      co_await gate;
      if (captureFailure) co_return unexpected(*captureFailure);
      // Two pixels per point: a rectangle of 200 by 100 gives an image of 400 by 200 with density
      // 2.
      co_return CapturedImage{filled(int(rect.size.width * 2), int(rect.size.height * 2), Qt::red),
                              2};
    };
    environment.captureWindow =
        [this](std::uint32_t id) -> Task<Expected<CapturedImage, CaptureFailure>> {
      // Window captures do not wait at the gate, so closing it has no effect on them.
      capturedWindows.push_back(id);
      if (captureFailure) co_return unexpected(*captureFailure);
      co_return CapturedImage{filled(64, 48, Qt::blue), 1};
    };
    environment.activeWindowID = [this] { return activeWindow; };
    environment.frontmostApplication = [this] { return frontmost; };
    environment.activateApplication = [this](const RunningApplication& app) {
      activated.push_back(app);
    };
    environment.editorWindow = [this] { return &editor; };
    environment.settingsWindow = [this] { return &settings; };
    environment.helpWindow = [this] { return help; };
    environment.welcomeWindow = [this] { return &welcome; };
    environment.outputBusy = [this] { return outputBusy; };
    environment.showPermissionGuide = [this](CaptureMode mode) { guides.push_back(mode); };
    environment.showAlert = [this](const QString& text) { alerts.push_back(text); };
    // The handler reads commands through the fixture, so they must still exist when an editor
    // opens. The check runs at the moment of opening, which fixes the order: hidden windows are
    // restored first, then the editor opens.
    environment.openEditor = [this](std::shared_ptr<CaptureDocument> document) {
      EXPECT_TRUE(commands->hiddenCaptureWindows().empty())
          << "windows come back before the editor opens";
      opened.push_back(std::move(document));
    };
    commands = std::make_unique<CaptureCommands>(environment);
  }

  // The help window is left out because it is null unless a test supplies one.
  void showOwnWindows() {
    for (QWidget* window : {&editor, &settings, &welcome}) window->show();
  }

  // Returns the first Capture message that starts with the prefix, or an empty string when there
  // is none. Searching backwards from position 0 matches at the start of the message and nowhere
  // else.
  std::string logged(const std::string& prefix) const {
    for (const LogRecord& record : sink->records()) {
      if (record.category == "Capture" && record.message.rfind(prefix, 0) == 0) {
        return record.message;
      }
    }
    return {};
  }

  // Lists signposts in the order they were recorded, as name and kind, for example
  // "CaptureToEditor:begin", so one comparison checks both the set and the sequence.
  std::vector<std::string> signposts() const {
    std::vector<std::string> names;
    for (const LogRecord& record : sink->records()) {
      if (record.signpost && record.category == "Capture") {
        names.push_back(record.signpost->name + ":" +
                        std::string(signpostKindName(record.signpost->kind)));
      }
    }
    return names;
  }

 public:
  // These fields are public because the failure table changes them through a reference to the
  // fixture, which protected access would refuse from a derived test class.
  TestLoop loop;
  InstalledScreens screens;
  bool permission = true;
  bool outputBusy = false;
  std::optional<CaptureFailure> snapshotFailure, selectionFailure, prepareFailure, captureFailure;
  std::optional<Rect> screenFrame = Rect(0, 0, 200, 100);
  std::optional<std::uint32_t> activeWindow = 77;
  std::optional<RunningApplication> frontmost = browser;
  Gate gate;
  CaptureCommands::SelectionCompletion selection;
  int snapshots = 0, invalidations = 0, preparations = 0;
  std::vector<Rect> capturedRects;
  std::vector<std::uint32_t> capturedWindows;
  std::vector<RunningApplication> activated;
  std::vector<CaptureMode> guides;
  std::vector<QString> alerts;
  std::vector<std::shared_ptr<CaptureDocument>> opened;
  QWidget editor, settings, welcome;
  QWidget* help = nullptr;
  CaptureCommands::Environment environment;
  // Declared last, so it is destroyed first, while the fields and widgets its handlers refer to
  // are still alive.
  std::unique_ptr<CaptureCommands> commands;
};

TEST_F(CaptureCommandsTest, OneCaptureRunAtATime) {
  gate.close();
  // The three requests come before the loop runs, so the first must mark the run as started before
  // it returns. If it waited for its task to begin, the area request would get through and take a
  // snapshot.
  commands->captureFull();
  commands->captureArea();
  commands->captureActiveWindow();
  loop.runUntilIdle();
  EXPECT_TRUE(commands->capturing());
  EXPECT_EQ(capturedRects.size(), 1u);
  EXPECT_EQ(snapshots, 0);
  EXPECT_TRUE(capturedWindows.empty());

  gate.open();
  loop.runUntilIdle();
  EXPECT_FALSE(commands->capturing());
  ASSERT_EQ(opened.size(), 1u);
  // The two ignored requests must not replace the mode of the run in progress.
  EXPECT_EQ(commands->requestedCaptureMode(), CaptureMode::fullScreen());

  commands->captureActiveWindow();
  loop.runUntilIdle();
  EXPECT_EQ(capturedWindows, std::vector<std::uint32_t>{77});
  EXPECT_EQ(opened.size(), 2u);
}

TEST_F(CaptureCommandsTest, TheDocumentIsANewScreenCaptureAtTheImagesDensity) {
  commands->captureFull();
  loop.runUntilIdle();
  ASSERT_EQ(opened.size(), 1u);
  const CaptureDocument& document = *opened.front();
  EXPECT_TRUE(document.isScreenCapture());
  EXPECT_EQ(document.density(), 2);
  EXPECT_TRUE(document.annotations().empty());
  EXPECT_FALSE(document.displayName().has_value());
  EXPECT_FALSE(document.isCleanReview());
  // The size logged is in pixels: the screen of 200 by 100 points at density 2 is reported as 400
  // × 200.
  EXPECT_THAT(logged("Capture to editor: "),
              testing::MatchesRegex("Capture to editor: [0-9]+\\.[0-9]+ seconds, 400 × 200"));
  EXPECT_EQ(signposts(),
            (std::vector<std::string>{"CaptureRequested:event", "CaptureToEditor:begin",
                                      "CaptureToEditor:end"}));
}

TEST_F(CaptureCommandsTest, PreviousApplicationIsRememberedUnlessThisOneIsFrontmost) {
  struct Case {
    const char* name;
    std::optional<RunningApplication> frontmost;
    std::optional<RunningApplication> expected;
  };
  const Case cases[] = {
      {"another program", terminal, terminal},
      {"this program", RunningApplication{ownPID, "quillmark"}, browser},
      {"nothing frontmost", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starting from the browser in each case separates keeping the old value from overwriting it:
    // this program in front leaves the browser, while nothing in front clears it.
    commands->setPreviousApp(browser);
    frontmost = c.frontmost;
    commands->captureFull();
    // The run has to finish here, or the next case's request would be ignored as a second capture.
    loop.runUntilIdle();
    EXPECT_EQ(commands->previousApp(), c.expected);
  }
}

TEST_F(CaptureCommandsTest, OwnWindowsHideForTheCaptureAndComeBackButNotTheWelcome) {
  showOwnWindows();
  QWidget freeHelp;
  freeHelp.show();
  help = &freeHelp;
  gate.close();
  // The loop has not run yet when the windows are checked, so hiding must happen within the call
  // itself.
  commands->captureFull();
  EXPECT_TRUE(editor.isHidden());
  EXPECT_TRUE(settings.isHidden());
  EXPECT_TRUE(freeHelp.isHidden());
  EXPECT_TRUE(welcome.isHidden());
  // The welcome window is hidden but not listed. The list is what gets shown again, so leaving it
  // out is what keeps it hidden afterwards.
  EXPECT_EQ(commands->hiddenCaptureWindows(),
            (std::vector<QWidget*>{&editor, &settings, &freeHelp}));

  gate.open();
  loop.runUntilIdle();
  EXPECT_TRUE(editor.isVisible());
  EXPECT_TRUE(settings.isVisible());
  EXPECT_TRUE(freeHelp.isVisible());
  EXPECT_TRUE(welcome.isHidden());
  EXPECT_TRUE(commands->hiddenCaptureWindows().empty());
}

TEST_F(CaptureCommandsTest, AHelpSheetOnAnotherWindowStays) {
  settings.show();
  // The settings window owns the sheet as its Qt parent and deletes it.
  auto* sheet = new QWidget(&settings, Qt::Sheet);
  sheet->show();
  help = sheet;
  gate.close();
  commands->captureFull();
  // The sheet has a parent window, so it is not listed on its own, unlike the free help window.
  // The editor was never shown and is missing too: a window that was not visible must not appear
  // after the capture.
  EXPECT_EQ(commands->hiddenCaptureWindows(), std::vector<QWidget*>{&settings});
  gate.open();
  loop.runUntilIdle();
}

// Runs failures from different stages through the same expectations: exactly one alert, no editor,
// no permission guide, the run ended and the windows back.
TEST_F(CaptureCommandsTest, EachFailureIsToldAndOpensNoEditor) {
  const std::string display = "The display arrangement changed. Please capture again.";
  const std::string empty = "Select an area of at least 2 × 2 points.";
  const std::string window = std::string(errorDescription(CaptureError::window));
  struct Case {
    const char* name;
    std::function<void(CaptureCommandsTest&)> arrange;
    std::function<void(CaptureCommands&)> command;
    // Set for cases that fail after the overlay has opened. Without a value the run is expected to
    // end before any selection is made.
    std::optional<Rect> selected;
    std::string alert;
  };
  const auto area = [](CaptureCommands& c) { c.captureArea(); };
  const auto full = [](CaptureCommands& c) { c.captureFull(); };
  const auto active = [](CaptureCommands& c) { c.captureActiveWindow(); };
  // In the case of changed displays, the installed screen becomes number 2 at 300 by 100 while the
  // snapshot still describes number 1 at 200 by 100. The selection itself is valid, so the
  // mismatch alone causes the alert.
  const Case cases[] = {
      {"area snapshot",
       [](auto& t) { t.snapshotFailure = CaptureError::display; },
       area,
       {},
       display},
      {"overlay", [](auto& t) { t.selectionFailure = CaptureError::display; }, area, {}, display},
      {"tiny selection", [](auto&) {}, area, Rect(10, 10, 1, 1), empty},
      {"displays changed", [](auto& t) { t.screens.set({test::screen(2, Rect(0, 0, 300, 100))}); },
       area, Rect(10, 10, 50, 50), display},
      {"full screen prepare",
       [](auto& t) { t.prepareFailure = CaptureError::display; },
       full,
       {},
       display},
      {"no screen", [](auto& t) { t.screenFrame.reset(); }, full, {}, display},
      {"window closed",
       [](auto& t) { t.captureFailure = CaptureError::window; },
       active,
       {},
       window},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The fixture is shared by all cases, so failures, screen frame, screens and alerts return to
    // their defaults before one case arranges its own fault.
    snapshotFailure = selectionFailure = prepareFailure = captureFailure = std::nullopt;
    screenFrame = Rect(0, 0, 200, 100);
    screens.set({test::screen(1, Rect(0, 0, 200, 100))});
    alerts.clear();
    showOwnWindows();
    c.arrange(*this);
    c.command(*commands);
    loop.runUntilIdle();
    if (c.selected) {
      ASSERT_TRUE(selection);
      // Taking the completion out leaves the field empty, so the check above proves in the next
      // case that the overlay opened again and did not find an old callback.
      std::exchange(selection, {})(c.selected);
      loop.runUntilIdle();
    }
    EXPECT_EQ(alerts, std::vector<QString>{QString::fromStdString(c.alert)});
    EXPECT_TRUE(opened.empty());
    EXPECT_FALSE(commands->capturing());
    EXPECT_TRUE(editor.isVisible());
    EXPECT_TRUE(guides.empty());
  }
}

TEST_F(CaptureCommandsTest, APermissionFailureOpensTheGuideForTheRequestedMode) {
  // The permission check still answers yes here; the refusal arrives from the capture itself, as a
  // platform error with a domain and code.
  captureFailure = CaptureFailure(
      PlatformCaptureError{std::string(screenCaptureErrorDomain), userDeclinedCode, "declined"});
  commands->captureActiveWindow();
  loop.runUntilIdle();
  // The capture layer's own declined error counts as a permission failure.
  EXPECT_TRUE(alerts.empty());
  EXPECT_EQ(invalidations, 1);
  // The guide receives the window number found at the request, 77, and not just the kind of
  // capture.
  EXPECT_EQ(guides, std::vector<CaptureMode>{CaptureMode::activeWindow(77)});
}

TEST_F(CaptureCommandsTest, WithoutPermissionTheGuideOpensAndNothingIsTouched) {
  permission = false;
  showOwnWindows();
  commands->setPreviousApp(terminal);
  commands->captureFull();
  loop.runUntilIdle();
  EXPECT_EQ(guides, std::vector<CaptureMode>{CaptureMode::fullScreen()});
  // Area is the mode held before any request was accepted, so a refused full screen request leaves
  // it as it was. The remembered application also stays the terminal, although the browser is in
  // front.
  EXPECT_EQ(commands->requestedCaptureMode(), CaptureMode::area());
  EXPECT_EQ(commands->previousApp(), terminal);
  EXPECT_TRUE(editor.isVisible());
  EXPECT_TRUE(welcome.isVisible());
  EXPECT_FALSE(commands->capturing());
  EXPECT_TRUE(capturedRects.empty());
}

TEST_F(CaptureCommandsTest, ARevokedPermissionDuringTheRunOpensTheGuideWithThatMode) {
  // Permission is granted when the command starts and fails in the preparation step, so this takes
  // the path of a failed run: access is invalidated once and the run ends.
  prepareFailure = CaptureError::permission;
  commands->captureFull();
  loop.runUntilIdle();
  EXPECT_EQ(invalidations, 1);
  EXPECT_EQ(guides, std::vector<CaptureMode>{CaptureMode::fullScreen()});
  EXPECT_TRUE(alerts.empty());
  EXPECT_FALSE(commands->capturing());
}

TEST_F(CaptureCommandsTest, CancellingTheSelectionReactivatesThePreviousApplication) {
  showOwnWindows();
  commands->captureArea();
  loop.runUntilIdle();
  ASSERT_TRUE(selection);
  EXPECT_TRUE(commands->capturing());
  EXPECT_THAT(logged("Area selector ready in "),
              testing::MatchesRegex("Area selector ready in [0-9]+\\.[0-9]+ seconds"));
  commands->captureFull();
  EXPECT_TRUE(capturedRects.empty()) << "ignored while the overlay is up";

  // No rectangle means the user cancelled, which is not a failure and so shows no alert.
  std::exchange(selection, {})(std::nullopt);
  loop.runUntilIdle();
  EXPECT_FALSE(commands->capturing());
  // The browser was in front at the request. It is activated once and then forgotten, whereas a
  // finished selection keeps it remembered.
  EXPECT_EQ(activated, std::vector<RunningApplication>{browser});
  EXPECT_FALSE(commands->previousApp().has_value());
  EXPECT_TRUE(editor.isVisible());
  EXPECT_TRUE(alerts.empty());
  EXPECT_TRUE(opened.empty());
}

TEST_F(CaptureCommandsTest, ASelectionIsCutFromTheFrozenDisplays) {
  commands->captureArea();
  loop.runUntilIdle();
  ASSERT_TRUE(selection);
  std::exchange(selection, {})(Rect(20, 10, 40, 30));
  loop.runUntilIdle();
  ASSERT_EQ(opened.size(), 1u);
  // A size of 40 by 30 shows the image came from the snapshot at scale 1; a live capture of the
  // same rectangle would be 80 by 60.
  EXPECT_EQ(opened.front()->image().image().size(), QSize(40, 30));
  EXPECT_EQ(commands->previousApp(), browser);
  EXPECT_EQ(signposts(),
            (std::vector<std::string>{"CaptureRequested:event", "SelectorOpened:event",
                                      "CaptureToEditor:begin", "CaptureToEditor:end"}));
}

TEST_F(CaptureCommandsTest, NoActiveWindowShowsTheAlertAndStartsNothing) {
  activeWindow.reset();
  showOwnWindows();
  commands->captureActiveWindow();
  loop.runUntilIdle();
  // The length is passed with the data, so the conversion does not depend on a terminating null.
  EXPECT_EQ(alerts, std::vector<QString>{QString::fromUtf8(
                        errorDescription(CaptureError::window).data(),
                        qsizetype(errorDescription(CaptureError::window).size()))});
  EXPECT_FALSE(commands->capturing());
  EXPECT_TRUE(editor.isVisible());
}

TEST_F(CaptureCommandsTest, ABusyEditorIgnoresCaptureRequests) {
  // A save, share or import in the open editor, or a file being opened:
  // opening a new editor would close that one under its work.
  outputBusy = true;
  showOwnWindows();
  commands->setPreviousApp(terminal);
  commands->captureArea();
  commands->captureFull();
  commands->captureActiveWindow();
  loop.runUntilIdle();
  EXPECT_EQ(snapshots, 0);
  EXPECT_TRUE(capturedRects.empty());
  EXPECT_TRUE(capturedWindows.empty());
  EXPECT_FALSE(commands->capturing());
  EXPECT_TRUE(editor.isVisible());
  // The browser is in front, so a request that got past the busy check would have replaced the
  // terminal here.
  EXPECT_EQ(commands->previousApp(), terminal);
  EXPECT_TRUE(guides.empty());

  // The same commands accept a request once the work is over, so the ignored ones left no run
  // marked as active.
  outputBusy = false;
  commands->captureFull();
  loop.runUntilIdle();
  EXPECT_EQ(opened.size(), 1u);
}

TEST_F(CaptureCommandsTest, ACaptureStopsOnceItsCommandsAreGone) {
  // The application controller lets its commands go, then the capture
  // service their environment reaches: a task still queued or waiting on a
  // capture then must not reach either.
  struct Case {
    const char* name;
    bool suspended;
    std::size_t rectsCaptured;
  };
  const Case cases[] = {
      {"queued before it began", false, 0},
      {"waiting on the capture", true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous case destroyed its commands, so each case needs new ones, built from the same
    // environment.
    commands = std::make_unique<CaptureCommands>(environment);
    capturedRects.clear();
    preparations = 0;
    showOwnWindows();
    gate.close();
    commands->captureFull();
    // Running the loop takes the task through preparation to the closed gate, giving one
    // preparation and one rectangle. Skipping it leaves the task queued, and both counts must stay
    // 0.
    if (c.suspended) loop.runUntilIdle();
    // The commands go before the gate opens, so a task that carried on regardless would run to its
    // end in the loop below and show up in the lists.
    commands.reset();
    gate.open();
    loop.runUntilIdle();
    EXPECT_EQ(preparations, c.suspended ? 1 : 0);
    EXPECT_EQ(capturedRects.size(), c.rectsCaptured);
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(alerts.empty());
    EXPECT_TRUE(editor.isHidden()) << "nothing is shown again for a program on its way out";
  }
}

// Fractions are written with six decimals even for whole seconds, the form that the logged
// durations are matched against above.
TEST(SecondsDescriptionTest, DecimalSecondsWithTheWord) {
  EXPECT_EQ(secondsDescription(std::chrono::milliseconds(125)), "0.125000 seconds");
  EXPECT_EQ(secondsDescription(std::chrono::seconds(2)), "2.000000 seconds");
}

}  // namespace
}  // namespace quillmark
