/*
 * Tests what the shell shows a new user: the welcome window, the demo picture, the setup wizard
 * and the permission guide, and how they give way to one another or to an editor. Tests drive a
 * real AppController built by a fixture, whose replaceable callbacks record which windows are
 * presented instead of leaving that to the shell. Opening a picture finishes on the test loop, so
 * a test first triggers an action, then runs the loop until idle, and then looks at the editor.
 * Pictures are given distinctive sizes, so the size of the open document tells which picture
 * arrived.
 */
#include "ShellTestSupport.h"
#include "app/chrome/ControlImage.h"
#include "app/capture/CaptureService.h"
#include "app/capture/ScreenPermissionController.h"
#include "app/editor/EditorWindow.h"
#include "app/editor/EditorWindowController.h"
#include "app/editor/ImageImportDropOverlay.h"
#include "app/editor/import/ImportPasteboard.h"
#include "app/editor/SetupWizardWindowController.h"
#include "app/model/CaptureDocument.h"
#include "app/model/CaptureUndoManager.h"
#include "app/model/LastCaptureStore.h"
#include "app/settings/AppSettings.h"
#include "app/settings/SetupChoices.h"
#include "app/shell/AppController.h"
#include "app/windows/WelcomeActionButton.h"
#include "app/windows/WelcomeView.h"
#include "app/windows/WelcomeWindowController.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/tasks/TestLoop.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>

#include <gtest/gtest.h>

#include <unistd.h>

namespace quillmark {
namespace {

// Makes the defaults name of each fixture in this process different; the process id in the name
// separates test programs running at once. Without both, a setting written by one test, such as
// the wizard being done, could be read by the next.
int suiteCount = 0;

// Members are built in the order declared and destroyed in reverse, so the order matters: settings
// needs defaults, and controller needs settings and store. The loop comes first and so outlives
// everything else here.
struct FirstRunFixture {
  TestLoop loop;
  test::DeferredDeletions deferredDeletions;
  UserDefaults defaults{"first-run-test-" + std::to_string(::getpid()) + "-" +
                        std::to_string(++suiteCount)};
  AppSettings settings{defaults};
  // The store starts with no last capture, and its encoder answers the same three bytes for every
  // image, so no real encoding takes place.
  std::shared_ptr<LastCaptureStore> store = LastCaptureStore::make(std::nullopt, [](const QImage&) {
    return Expected<QByteArray, std::string>(QByteArray("png"));
  });
  AppController controller{&settings, store, std::make_unique<test::NullHotKeyService>()};
  std::filesystem::path folder = test::makeTemporaryFolder("first-run");
  bool permission = true;
  std::vector<QWidget*> shown;
  int editorsPresented = 0;

  FirstRunFixture() {
    // Reads the member at the moment of each check, so a test can change permission after the
    // fixture is built and the next check sees it.
    controller.captureService().permissionCheck = [this] { return permission; };
    // Does nothing, so a request for screen access leaves the answer to the permission member.
    controller.captureService().permissionRequest = [] {};
    // Editors are counted but not shown, while auxiliary windows below are both recorded and
    // really shown. That is why tests can check isVisible on the welcome window, but check
    // editorsPresented or the document for an editor.
    controller.presentEditor = [this](EditorWindowController&) { ++editorsPresented; };
    controller.presentAuxiliaryWindow = [this](QWidget& window) {
      shown.push_back(&window);
      window.show();
    };
  }

  // Alerts are top-level windows that the fixture holds no pointer to. One left on screen would
  // also be found by alerts() in a later fixture, as that looks through the widgets of the whole
  // application.
  ~FirstRunFixture() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
      if (qobject_cast<QMessageBox*>(window)) window->deleteLater();
    }
  }

  // The extension in the name selects the file format. The fill is needed because a new QImage has
  // undefined pixels.
  QString writePicture(const char* name, QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(40, 120, 200));
    const QString path = QString::fromStdString((folder / name).string());
    EXPECT_TRUE(image.save(path));
    return path;
  }

  // Not a plain getter: every call asks the controller to open the welcome window, which brings
  // back a hidden or closed one. To look at the window without that effect, use
  // controller.welcome(). The check is an EXPECT because gtest's ASSERT macros need a function
  // that returns void.
  WelcomeWindowController& welcome() {
    controller.openWelcome();
    EXPECT_NE(controller.welcome(), nullptr);
    return *controller.welcome();
  }

  // The informative texts of the alerts on screen.
  std::vector<QString> alerts() const {
    std::vector<QString> texts;
    // Takes in every widget of the application, so comparing the result with a one-element list
    // also proves that no second alert is up.
    for (QWidget* window : QApplication::allWidgets()) {
      if (auto* box = qobject_cast<QMessageBox*>(window); box && box->isVisible())
        texts.push_back(box->informativeText());
    }
    return texts;
  }
};

// Builds drag data holding a PNG of the given size under its MIME type, with no file or URL. The
// caller owns the result and must keep it alive through the drag calls.
std::unique_ptr<QMimeData> pngDrop(QSize size) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(Qt::darkGreen);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // The format is named because a buffer has no file extension to take it from.
  image.save(&buffer, "PNG");
  auto data = std::make_unique<QMimeData>();
  data->setData(QStringLiteral("image/png"), bytes);
  return data;
}

TEST(FirstRunWindows, ADropOnTheWelcomeWindowOpensAsADocument) {
  FirstRunFixture fixture;
  WelcomeWindowController& welcome = fixture.welcome();
  EXPECT_TRUE(welcome.isVisible());
  const auto data = pngDrop({90, 60});
  EXPECT_TRUE(welcome.welcomeView().dragUpdated(*data, false, true));
  EXPECT_TRUE(welcome.dropOverlay().isVisible()) << "the hint shows while it would be taken";
  EXPECT_TRUE(welcome.welcomeView().performDrop(*data, false, true));
  EXPECT_FALSE(welcome.dropOverlay().isVisible());
  // performDrop has only accepted the data at this point; the document opens once the loop has
  // run.
  fixture.loop.runUntilIdle();
  ASSERT_NE(fixture.controller.editor(), nullptr);
  EXPECT_EQ(fixture.controller.editor()->captureDocument().image().image().size(), QSize(90, 60));
  EXPECT_FALSE(welcome.isVisible()) << "the welcome window steps aside for the picture";
}

// Closed, the welcome window gives up its native window and drawing buffer
// but is kept: opened again it is the same window where the user left it.
// Hidden (as for a capture) it keeps everything.
TEST(FirstRunWindows, AClosedWelcomeWindowIsKeptWithItsFrameAndReleasesItsBuffers) {
  FirstRunFixture fixture;
  // Several passes, so that events posted while others are being handled get their turn too.
  const auto settle = [] {
    for (int pass = 0; pass < 3; ++pass) QCoreApplication::processEvents();
  };
  WelcomeWindowController* const first = &fixture.welcome();
  fixture.welcome().hide();
  settle();
  EXPECT_EQ(fixture.controller.welcome(), first) << "hidden, it is kept";
  EXPECT_TRUE(first->testAttribute(Qt::WA_WState_Created));

  fixture.welcome();
  // An offset from the current position makes sure the frame differs from where the window was
  // first placed. A window rebuilt or placed afresh on reopening would then fail the geometry
  // check at the end.
  first->move(first->pos() + QPoint(37, 23));
  const QRect moved = first->geometry();
  first->close();
  settle();
  EXPECT_EQ(fixture.controller.welcome(), first) << "closed, it is kept";
  EXPECT_FALSE(first->testAttribute(Qt::WA_WState_Created)) << "its native window went";
  EXPECT_EQ(first->backingStore(), nullptr) << "and its drawing buffer with it";

  EXPECT_EQ(&fixture.welcome(), first);
  EXPECT_TRUE(first->isVisible());
  EXPECT_EQ(first->geometry(), moved);
}

// Each case puts the shell in a state, or offers data, that must be refused. Both dragUpdated and
// performDrop are checked, since a drop has to be refused in its own right and not just because
// the hint stayed away.
TEST(FirstRunWindows, TheWelcomeWindowRefusesDropsWhileBusyOrEmpty) {
  struct RefusalCase {
    const char* name;
    void (*prepare)(FirstRunFixture&);
    bool textOnly;
  };
  const RefusalCase cases[] = {
      {"files being imported", [](FirstRunFixture& f) { test::startFileImport(f.controller); },
       false},
      {"the application's open panel up",
       [](FirstRunFixture& f) {
         // The stub neither shows the panel nor reports a result, so the panel counts as open for
         // the rest of the case.
         f.controller.presentFileOpenPanel = [](QFileDialog&, auto) {};
         f.controller.openFile();
       },
       false},
      {"an editor exporting",
       [](FirstRunFixture& f) {
         f.controller.openEditor(test::picture());
         f.controller.editor()->setExporting(true);
       },
       false},
      {"nothing importable", [](FirstRunFixture&) {}, true},
  };
  for (const RefusalCase& item : cases) {
    SCOPED_TRACE(item.name);
    FirstRunFixture fixture;
    WelcomeWindowController& welcome = fixture.welcome();
    item.prepare(fixture);
    // Counted after prepare, because the preparation may itself leave imports waiting; only a
    // change caused by the drop matters.
    const std::size_t queued = fixture.controller.pendingImportCount();
    std::unique_ptr<QMimeData> data = pngDrop({40, 30});
    if (item.textOnly) {
      data = std::make_unique<QMimeData>();
      data->setText(QStringLiteral("not a picture"));
    }
    EXPECT_FALSE(welcome.welcomeView().dragUpdated(*data, false, true));
    EXPECT_FALSE(welcome.dropOverlay().isVisible());
    EXPECT_FALSE(welcome.welcomeView().performDrop(*data, false, true));
    EXPECT_EQ(fixture.controller.pendingImportCount(), queued) << "nothing joined the queue";
  }
}

TEST(FirstRunWindows, TheWelcomeWindowOffersTheClipboardOnlyWithAPictureOnIt) {
  FirstRunFixture fixture;
  MemoryImportPasteboard pasteboard;
  fixture.controller.setCaptureClipboard(pasteboard);
  WelcomeWindowController& welcome = fixture.welcome();
  WelcomeActionButton* clipboard = welcome.welcomeView().clipboardButton();
  ASSERT_NE(clipboard, nullptr);
  EXPECT_FALSE(clipboard->isEnabled()) << "an empty clipboard";
  // Polling must run even while the clipboard is empty, as that is how the button later learns of
  // a picture.
  EXPECT_TRUE(welcome.isWatchingClipboard());

  pasteboard.setContents(pngDrop({20, 20}));
  // Moves the test loop on by half a second, which has to cover one polling interval. A longer
  // interval in the window would need a larger step here.
  fixture.loop.advance(std::chrono::milliseconds(500));
  EXPECT_TRUE(clipboard->isEnabled()) << "within one poll";
  // QPushButton ignores click() while disabled, so the check above also guards this step.
  clipboard->click();
  fixture.loop.runUntilIdle();
  ASSERT_NE(fixture.controller.editor(), nullptr);
  EXPECT_EQ(fixture.controller.editor()->captureDocument().image().image().size(), QSize(20, 20));
  EXPECT_FALSE(welcome.isWatchingClipboard()) << "off screen, no polling";
}

// Runs once without and once with an editor open. Either way the import must close the guide
// without following it up: neither the demo nor the capture that was waiting for access may start.
TEST(FirstRunWindows, AnImportDismissesTheGuideWithoutItsExits) {
  for (const bool withEditor : {false, true}) {
    SCOPED_TRACE(withEditor ? "into the open editor" : "as a new document");
    FirstRunFixture fixture;
    fixture.permission = false;
    int demos = 0;
    fixture.controller.showDemo = [&] { ++demos; };
    if (withEditor) fixture.controller.openEditor(test::picture());
    fixture.welcome();
    // The mode passed here is the capture that waits for permission; the import must clear it, as
    // pendingPermissionCapture() shows below.
    fixture.controller.showPermissionGuide(CaptureMode::fullScreen());
    ASSERT_NE(fixture.controller.permissionGuide(), nullptr);
    // Fetched now because permissionGuide() is null after the import, when the window's visibility
    // still has to be checked.
    QWidget* guideWindow = fixture.controller.permissionGuide()->window();

    fixture.controller.openFiles({fixture.writePicture("imported.png", {50, 40})});
    fixture.loop.runUntilIdle();
    ASSERT_NE(fixture.controller.editor(), nullptr);
    EXPECT_EQ(fixture.controller.editor()->captureDocument().image().image().size(), QSize(50, 40));
    EXPECT_EQ(fixture.controller.permissionGuide(), nullptr);
    EXPECT_EQ(fixture.controller.pendingPermissionCapture(), std::nullopt);
    EXPECT_FALSE(fixture.controller.welcome()->isVisible());
    EXPECT_FALSE(guideWindow && guideWindow->isVisible());
    // The later exit would have shown the demo; the capture would have opened the guide again.
    EXPECT_EQ(demos, 0);
    EXPECT_FALSE(fixture.controller.capturing());
  }
}

TEST(FirstRunWindows, TheDemoOpensItsPictureWithoutItsBorder) {
  struct DemoCase {
    const char* name;
    QSize file;
    QSize opened;
  };
  // At 4608 by 3072, taking 32 pixels from each side leaves 4608 - 64 = 4544 by 3072 - 64 = 3008.
  // The second row shows that the match is exact: at 3073 high nothing is cut.
  const DemoCase cases[] = {
      {"the shipped size loses 32 pixels each side", {4608, 3072}, {4544, 3008}},
      {"one pixel taller opens whole", {4608, 3073}, {4608, 3073}},
      {"any other size opens whole", {300, 200}, {300, 200}},
  };
  for (const DemoCase& item : cases) {
    SCOPED_TRACE(item.name);
    FirstRunFixture fixture;
    const QString path = fixture.writePicture("demo.png", item.file);
    fixture.controller.demoImageURL = [path] { return std::optional<QString>(path); };
    fixture.welcome();
    fixture.controller.performMenuAction("showDemo", {});
    fixture.loop.runUntilIdle();
    ASSERT_NE(fixture.controller.editor(), nullptr);
    const CaptureDocument& document = fixture.controller.editor()->captureDocument();
    EXPECT_EQ(document.image().image().size(), item.opened);
    // The demo opens at density 2 whatever its size, and as an ordinary picture: not a screen
    // capture, with no annotations, and with the user's default composition.
    EXPECT_EQ(document.density(), 2.0);
    EXPECT_FALSE(document.isScreenCapture());
    EXPECT_FALSE(document.isCleanReview());
    EXPECT_TRUE(document.annotations().empty());
    EXPECT_EQ(document.composition(), fixture.settings.compositionDefaults());
    EXPECT_FALSE(fixture.controller.welcome()->isVisible());
  }
}

// Guards the real resource against being swapped for one of another size. A picture of 4000 by
// 3000, for example, would open whole, as in the cases above, and fail here.
TEST(FirstRunWindows, TheShippedDemoPictureOpensWithoutItsFrame) {
  FirstRunFixture fixture;
  // The program finds it beside its other resources; the test takes it from the source tree.
  fixture.controller.demoImageURL = [] {
    return std::optional<QString>(
        QStringLiteral(QUILLMARK_SOURCE_DIR "/resources/Images/demo_image.png"));
  };
  fixture.controller.performMenuAction("showDemo", {});
  fixture.loop.runUntilIdle();
  ASSERT_NE(fixture.controller.editor(), nullptr);
  EXPECT_EQ(fixture.controller.editor()->captureDocument().image().image().size(),
            QSize(4544, 3008));
}

TEST(FirstRunWindows, TheDemoGivesWayOrExplainsWhatWentWrong) {
  {
    SCOPED_TRACE("missing");
    FirstRunFixture fixture;
    // An empty optional stands for a demo picture that could not be found. The welcome window must
    // then appear although nothing here opened it.
    fixture.controller.demoImageURL = [] { return std::optional<QString>(); };
    fixture.controller.performMenuAction("showDemo", {});
    fixture.loop.runUntilIdle();
    EXPECT_EQ(fixture.controller.editor(), nullptr);
    ASSERT_NE(fixture.controller.welcome(), nullptr);
    EXPECT_TRUE(fixture.controller.welcome()->isVisible());
    EXPECT_EQ(fixture.alerts(),
              std::vector<QString>{
                  QStringLiteral("The demo image is missing. Reinstall Quillmark to restore it.")});
  }
  {
    SCOPED_TRACE("unreadable");
    FirstRunFixture fixture;
    const std::filesystem::path broken = fixture.folder / "demo.png";
    std::FILE* file = std::fopen(broken.c_str(), "w");
    // The path exists and ends in .png, but its content cannot be decoded. This reaches the second
    // message rather than the one for a missing picture.
    std::fputs("not a picture", file);
    std::fclose(file);
    fixture.controller.demoImageURL = [broken] {
      return std::optional<QString>(QString::fromStdString(broken.string()));
    };
    fixture.controller.performMenuAction("showDemo", {});
    fixture.loop.runUntilIdle();
    EXPECT_EQ(fixture.controller.editor(), nullptr);
    EXPECT_EQ(fixture.alerts(),
              std::vector<QString>{QStringLiteral(
                  "The demo image could not be opened. Try reinstalling Quillmark.")});
  }
  {
    SCOPED_TRACE("another document opened while it loads");
    FirstRunFixture fixture;
    const QString path = fixture.writePicture("demo.png", {300, 200});
    fixture.controller.demoImageURL = [path] { return std::optional<QString>(path); };
    fixture.controller.performMenuAction("showDemo", {});
    const auto other = test::picture();
    // Must come before the loop runs: the demo is still loading, and the document opened meanwhile
    // has to win.
    fixture.controller.openEditor(other);
    fixture.loop.runUntilIdle();
    ASSERT_NE(fixture.controller.editor(), nullptr);
    // Compares the document object itself, so a demo that replaced it would be noticed whatever
    // its size.
    EXPECT_EQ(fixture.controller.editor()->sharedDocument(), other);
  }
  {
    SCOPED_TRACE("the guide opened while it loads");
    FirstRunFixture fixture;
    fixture.permission = false;
    const QString path = fixture.writePicture("demo.png", {300, 200});
    fixture.controller.demoImageURL = [path] { return std::optional<QString>(path); };
    fixture.controller.performMenuAction("showDemo", {});
    // No capture waits behind this guide; its being open is enough to stop the demo from opening
    // an editor when the load ends.
    fixture.controller.showPermissionGuide(std::nullopt);
    fixture.loop.runUntilIdle();
    EXPECT_EQ(fixture.controller.editor(), nullptr);
  }
}

// Both exits close the wizard and mark setup as done, but only getStarted stores the answers as
// defaults. Over an open editor the answers also reach its document.
TEST(FirstRunWindows, TheWizardAppliesItsAnswersAndHandsOn) {
  struct WizardCase {
    const char* name;
    bool withEditor;
    bool getStarted;
  };
  const WizardCase cases[] = {
      {"get started without an editor", false, true},
      {"skip without an editor", false, false},
      {"get started over an editor", true, true},
  };
  for (const WizardCase& item : cases) {
    SCOPED_TRACE(item.name);
    FirstRunFixture fixture;
    ASSERT_TRUE(fixture.settings.needsSetupWizard());
    if (item.withEditor) fixture.controller.openEditor(test::picture());
    fixture.controller.showSetupWizard();
    SetupWizardWindowController* wizard = fixture.controller.setupWizard();
    ASSERT_NE(wizard, nullptr);
    ASSERT_EQ(fixture.shown, std::vector<QWidget*>{wizard});
    // Clears what opening the editor and the wizard recorded, so the checks below see only what
    // leaving the wizard presents.
    fixture.shown.clear();
    fixture.editorsPresented = 0;
    // Answers other than the factory ones: no backdrop.
    wizard->backgroundChanged(0);
    ASSERT_FALSE(wizard->choices().background);
    if (item.getStarted) {
      wizard->getStarted();
    } else {
      wizard->skip();
    }
    EXPECT_EQ(fixture.controller.setupWizard(), nullptr);
    EXPECT_FALSE(fixture.settings.needsSetupWizard());
    // Compares two booleans: the defaults must equal the chosen composition after getStarted and
    // must differ from it after skip. This works because the choice made above differs from the
    // factory one.
    EXPECT_EQ(fixture.settings.compositionDefaults() == SetupChoices::composition(false),
              item.getStarted);
    if (item.withEditor) {
      EXPECT_EQ(fixture.editorsPresented, 1) << "the editor comes back";
      CaptureDocument& document = fixture.controller.editor()->captureDocument();
      EXPECT_EQ(document.composition(), SetupChoices::composition(false));
      EXPECT_TRUE(document.undo().canUndo()) << "one undoable step over the editor";
    } else {
      // The first run goes on: with access, the welcome window.
      ASSERT_NE(fixture.controller.welcome(), nullptr);
      EXPECT_EQ(fixture.shown, std::vector<QWidget*>{fixture.controller.welcome()});
    }
  }
}

TEST(FirstRunWindows, AnOpenWizardAskedForAgainComesForward) {
  // The editor's confirmed reset hands the setup flow to the shell while the
  // wizard may already be open, beneath the editor.
  FirstRunFixture fixture;
  fixture.controller.openEditor(test::picture());
  fixture.controller.showSetupWizard();
  SetupWizardWindowController* wizard = fixture.controller.setupWizard();
  ASSERT_NE(wizard, nullptr);
  fixture.shown.clear();
  ASSERT_TRUE(fixture.controller.editor()->onSetupRequested);
  fixture.controller.editor()->onSetupRequested();
  EXPECT_EQ(fixture.controller.setupWizard(), wizard) << "still the one wizard";
  // The list was cleared, so this entry is a second presentation of the same window.
  EXPECT_EQ(fixture.shown, std::vector<QWidget*>{wizard});
}

TEST(FirstRunWindows, TheWindowChoiceFavoursTheSetupWizard) {
  FirstRunFixture fixture;
  // Reports no windows in the stacking order, so the choice rests on which windows are open or due
  // rather than on which is in front.
  fixture.controller.windowOrder = [] { return std::vector<QWidget*>{}; };
  {
    SCOPED_TRACE("the wizard still due, no editor: it opens");
    fixture.controller.showQuillmarkWindow();
    ASSERT_NE(fixture.controller.setupWizard(), nullptr);
    EXPECT_EQ(fixture.shown, std::vector<QWidget*>{fixture.controller.setupWizard()});
  }
  {
    // Goes on with the fixture of the block above, whose wizard is still open; the blocks cannot
    // be reordered.
    SCOPED_TRACE("the wizard open: it comes forward, even over the guide");
    fixture.permission = false;
    fixture.controller.showPermissionGuide(std::nullopt);
    // The guide was itself presented, so its entry is dropped before the choice is tested.
    fixture.shown.clear();
    fixture.controller.showQuillmarkWindow();
    EXPECT_EQ(fixture.shown, std::vector<QWidget*>{fixture.controller.setupWizard()});
    EXPECT_TRUE(fixture.controller.applicationShouldHandleReopen(true));
    // Looks at the last entry because the list still holds the one from showQuillmarkWindow above.
    EXPECT_EQ(fixture.shown.back(), fixture.controller.setupWizard());
  }
  {
    SCOPED_TRACE("the wizard due but an editor open: the editor");
    // A fresh fixture, since the outer one already has its wizard open.
    FirstRunFixture other;
    other.controller.windowOrder = [] { return std::vector<QWidget*>{}; };
    other.controller.openEditor(test::picture());
    other.editorsPresented = 0;
    other.controller.showQuillmarkWindow();
    EXPECT_EQ(other.controller.setupWizard(), nullptr);
    EXPECT_EQ(other.editorsPresented, 1);
  }
}

// Saves four pictures for each appearance, eight in all. They are for people to look at: the test
// checks that saving worked, not what the pictures show.
TEST(FirstRunWindows, ScreenshotsOfTheWelcomeWindowAndTheWizard) {
  // With QUILLMARK_SCREENSHOT_DIR set, both windows are saved light and dark.
  const QByteArray folder = qgetenv("QUILLMARK_SCREENSHOT_DIR");
  // An unset variable and an empty one both give an empty array, and both skip the test.
  if (folder.isEmpty()) GTEST_SKIP() << "QUILLMARK_SCREENSHOT_DIR not set";
  setChromeSymbolFolder(QStringLiteral(QUILLMARK_SOURCE_DIR "/resources/Symbols"));
  for (const auto& [appearance, name] : {std::pair{0, "light"}, std::pair{1, "dark"}}) {
    FirstRunFixture fixture;
    // Set before either window is created, so both are built in the wanted appearance.
    fixture.settings.setAppearance(appearance);
    WelcomeWindowController& welcome = fixture.welcome();
    fixture.controller.showSetupWizard();
    // Gives both windows time to be laid out and painted before they are grabbed.
    for (int pass = 0; pass < 20; ++pass) QCoreApplication::processEvents();
    const QString base = QString::fromUtf8(folder);
    EXPECT_TRUE(welcome.grab().save(base + "/welcome-" + name + ".png"));
    EXPECT_TRUE(
        fixture.controller.setupWizard()->grab().save(base + "/setup-wizard-" + name + ".png"));
    const auto data = pngDrop({40, 30});
    // Only the drag is simulated, with no drop, so the hint stays up for the picture.
    // endDropTarget below takes it down again before the window is closed.
    welcome.welcomeView().dragUpdated(*data, false, true);
    for (int pass = 0; pass < 5; ++pass) QCoreApplication::processEvents();
    EXPECT_TRUE(welcome.grab().save(base + "/welcome-drop-" + name + ".png"));
    welcome.welcomeView().endDropTarget();
    // Closed, its buffers released, and opened again.
    welcome.close();
    for (int pass = 0; pass < 5; ++pass) QCoreApplication::processEvents();
    EXPECT_EQ(&fixture.welcome(), &welcome);
    for (int pass = 0; pass < 20; ++pass) QCoreApplication::processEvents();
    EXPECT_TRUE(welcome.grab().save(base + "/welcome-reopened-" + name + ".png"));
  }
}

}  // namespace
}  // namespace quillmark
