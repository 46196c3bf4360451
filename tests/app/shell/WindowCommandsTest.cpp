/*
 * Checks which window the controller brings forward for menu actions, reopen requests and later
 * starts. WindowsFixture replaces the presenting hooks with ones that record the window in shown,
 * and windowOrder with a list the test fills, so no real stacking order is needed. Tests clear
 * shown after their setup and then read what a single command added.
 */
#include "ShellTestSupport.h"
#include "app/capture/CaptureService.h"
#include "app/capture/ScreenPermissionController.h"
#include "app/editor/EditorWindow.h"
#include "app/editor/EditorWindowController.h"
#include "app/model/CaptureDocument.h"
#include "app/model/ImageRef.h"
#include "app/model/LastCaptureStore.h"
#include "app/settings/AppSettings.h"
#include "app/shell/AppController.h"
#include "app/shell/ShellWindows.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/tasks/TestLoop.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace quillmark {
namespace {

// Makes the defaults name differ for each fixture within a process.
int suiteCount = 0;

struct WindowsFixture {
  TestLoop loop;
  test::DeferredDeletions deferredDeletions;
  UserDefaults defaults{"windows-test-" + std::to_string(::getpid()) + "-" +
                        std::to_string(++suiteCount)};
  AppSettings settings{defaults};
  std::shared_ptr<LastCaptureStore> store = LastCaptureStore::make(std::nullopt, [](const QImage&) {
    return Expected<QByteArray, std::string>(QByteArray("png"));
  });
  AppController controller{&settings, store, std::make_unique<test::NullHotKeyService>()};
  // Front to back, as the controller is told it. Left empty, it names no window.
  std::vector<QWidget*> order;
  // What was brought forward, in turn: an editor's window or another window.
  std::vector<QWidget*> shown;
  int welcomes = 0;

  WindowsFixture() {
    // A user who went through the setup: the wizard has no claim on the windows.
    settings.markSetupWizardCompleted();
    // Screen access is refused throughout, which is why asking to set up screenshots opens the
    // permission guide.
    controller.captureService().permissionCheck = [] { return false; };
    controller.captureService().permissionRequest = [] {};
    controller.presentEditor = [this](EditorWindowController& editor) {
      shown.push_back(editor.window());
    };
    controller.presentAuxiliaryWindow = [this](QWidget& window) { shown.push_back(&window); };
    controller.windowOrder = [this] { return order; };
  }

  void countWelcomes() {
    // Not part of the constructor, because it takes the place of the real welcome window, which
    // the test of the minimised one needs.
    controller.presentWelcome = [this] { ++welcomes; };
  }
};

TEST(WindowCommands, ReviewsOpenTheLastCaptureOrACleanCopyOfIt) {
  WindowsFixture fixture;
  // With nothing tracked both commands must do nothing, rather than open an empty editor.
  fixture.controller.performMenuAction("reviewAnnotated", {});
  fixture.controller.performMenuAction("reviewClean", {});
  EXPECT_EQ(fixture.controller.editor(), nullptr) << "no capture was ever taken";

  const auto last = test::picture(Qt::darkMagenta);
  fixture.controller.openEditor(last);
  EditorWindowController* editing = fixture.controller.editor();
  // Opening the editor was recorded too; cleared so that the count below belongs to the review
  // alone.
  fixture.shown.clear();
  fixture.controller.performMenuAction("reviewAnnotated", {});
  EXPECT_EQ(fixture.controller.editor(), editing) << "the editor showing it comes forward";
  EXPECT_EQ(fixture.shown.size(), 1u);

  fixture.controller.performMenuAction("reviewClean", {});
  ASSERT_NE(fixture.controller.editor(), nullptr);
  const CaptureDocument& clean = fixture.controller.editor()->captureDocument();
  // The clean copy is a document with an id of its own, so editing it cannot pass for editing the
  // last capture.
  EXPECT_NE(clean.id(), last->id());
  EXPECT_TRUE(clean.isCleanReview());
  EXPECT_EQ(fixture.store->trackedDocument(), last) << "the last capture stays as it was";
}

TEST(WindowCommands, TheFrontmostCandidateIsShown) {
  struct OrderCase {
    const char* name;
    bool settingsFirst;
    bool listed;
    bool expectSettings;
  };
  const OrderCase cases[] = {
      {"settings in front", true, true, true},
      {"editor in front", false, true, false},
      {"neither in the order: the editor", true, false, false},
  };
  for (const OrderCase& item : cases) {
    SCOPED_TRACE(item.name);
    WindowsFixture fixture;
    fixture.controller.openEditor(test::picture(Qt::darkMagenta));
    fixture.controller.openSettings();
    QWidget* settings = fixture.controller.settingsWindow();
    ASSERT_NE(settings, nullptr);
    // The hook only records the window, so the test shows it itself to make it a candidate.
    settings->show();
    QWidget* editor = fixture.controller.editor()->window();
    if (item.listed) {
      fixture.order = item.settingsFirst ? std::vector<QWidget*>{settings, editor}
                                         : std::vector<QWidget*>{editor, settings};
    }
    fixture.shown.clear();
    fixture.controller.showQuillmarkWindow();
    // Exactly one window may come forward, not every candidate.
    ASSERT_EQ(fixture.shown.size(), 1u);
    EXPECT_EQ(fixture.shown[0], item.expectSettings ? settings : editor);
    settings->hide();
  }
}

TEST(WindowCommands, AMinimisedWelcomeWindowIsTheOnlyCandidate) {
  WindowsFixture fixture;
  fixture.controller.openWelcome();
  QWidget* welcome = fixture.controller.welcomeWindow();
  ASSERT_NE(welcome, nullptr);
  // A minimised window is not seen on screen but still counts, so the request must restore it
  // instead of making another.
  welcome->showMinimized();
  fixture.shown.clear();
  fixture.controller.showQuillmarkWindow();
  EXPECT_EQ(fixture.shown, std::vector<QWidget*>{welcome});
  welcome->hide();
}

TEST(WindowCommands, TheReopenRequestShowsTheLastCaptureTheGuideOrTheWelcome) {
  {
    SCOPED_TRACE("nothing at all");
    WindowsFixture fixture;
    fixture.countWelcomes();
    EXPECT_TRUE(fixture.controller.applicationShouldHandleReopen(false));
    EXPECT_EQ(fixture.welcomes, 1);
  }
  {
    SCOPED_TRACE("a saved last capture");
    WindowsFixture fixture;
    fixture.countWelcomes();
    const auto last = test::picture(Qt::darkMagenta);
    // Tracked without opening an editor, so the request has to open one for it.
    fixture.store->track(last);
    EXPECT_TRUE(fixture.controller.applicationShouldHandleReopen(false));
    // Asserted first, since the next check reads through the pointer.
    ASSERT_NE(fixture.controller.editor(), nullptr);
    EXPECT_EQ(fixture.controller.editor()->sharedDocument(), last);
    EXPECT_EQ(fixture.welcomes, 0);
  }
  {
    SCOPED_TRACE("the guide open");
    WindowsFixture fixture;
    fixture.countWelcomes();
    fixture.controller.showPermissionGuide(CaptureMode::area());
    // Drops the record of the guide's first appearance, so what remains comes from the reopen.
    fixture.shown.clear();
    EXPECT_TRUE(fixture.controller.applicationShouldHandleReopen(false));
    EXPECT_EQ(fixture.shown, std::vector<QWidget*>{fixture.controller.permissionGuide()->window()});
    EXPECT_EQ(fixture.welcomes, 0);
  }
  {
    SCOPED_TRACE("a file import");
    WindowsFixture fixture;
    fixture.countWelcomes();
    test::startFileImport(fixture.controller);
    // The only case that answers false: while an import runs the request is turned down and no
    // welcome appears.
    EXPECT_FALSE(fixture.controller.applicationShouldHandleReopen(false));
    EXPECT_EQ(fixture.welcomes, 0);
  }
}

TEST(WindowCommands, TheMainMenusControllerItemsReachTheController) {
  WindowsFixture fixture;
  const MenuModel main = fixture.controller.mainMenu();
  ASSERT_NE(main.findTitle("Capture"), nullptr);
  // Compares the number of items with a capture menu built separately, so the two cannot drift
  // apart in length.
  EXPECT_EQ(main.findTitle("Capture")->submenu->items.size(),
            fixture.controller.makeCaptureMenu().items.size());
  fixture.controller.performMenuAction("setUpScreenshots", {});
  EXPECT_NE(fixture.controller.permissionGuide(), nullptr) << "access is missing: the guide opens";
}

TEST(WindowCommands, ALaterStartOfTheAssistantServerShowsNothing) {
  WindowsFixture fixture;
  fixture.countWelcomes();
  // The argument marks a start made for the assistant, which must not raise a window before the
  // user.
  fixture.controller.handleLaterStart({QStringLiteral("--automation-server")});
  EXPECT_EQ(fixture.welcomes, 0);
  fixture.controller.handleLaterStart({});
  EXPECT_EQ(fixture.welcomes, 1) << "a start without files is the reopen request";
}

}  // namespace
}  // namespace quillmark
