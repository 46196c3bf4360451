#include "ShellTestSupport.h"
#include "app/chrome/EditorMaterials.h"
#include "app/shell/AppController.h"

#include "app/automation/connection/AutomationConnectionController.h"
#include "app/capture/CaptureService.h"
#include "app/chrome/EditorToolbar.h"
#include "app/chrome/ShortcutRecorder.h"
#include "app/shell/ShellWindows.h"
#include "app/shell/capture/CaptureCommands.h"

#include "app/editor/EditorWindow.h"
#include "app/editor/EditorWindowController.h"
#include "app/editor/import/ImageImportError.h"
#include "app/editor/import/ImportPasteboard.h"
#include "app/model/CaptureDocument.h"
#include "app/model/CaptureUndoManager.h"
#include "app/model/ImageRef.h"
#include "app/model/LastCaptureStore.h"
#include "app/settings/AppSettings.h"
#include "app/settings/ShortcutManager.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/log/LogRecord.h"
#include "platform/log/LogSink.h"
#include "platform/log/Logging.h"
#include "platform/tasks/TestLoop.h"
#include "platform/window/ActivationPolicy.h"
#include "platform/window/WindowSheets.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <optional>

#include <gtest/gtest.h>
#include <QCheckBox>
#include <QLabel>

#include <mutex>

namespace quillmark {
namespace {

std::shared_ptr<CaptureDocument> document(QColor fill = Qt::blue) {
  QImage image(200, 120, QImage::Format_ARGB32_Premultiplied);
  image.fill(fill);
  return CaptureDocument::make(CaptureDocument::Setup{ImageRef::make(std::move(image))});
}

struct ShellFixture {
  test::DeferredDeletions deferredDeletions;
  UserDefaults defaults{"shell-test-" + std::to_string(reinterpret_cast<std::uintptr_t>(this))};
  AppSettings settings{defaults};
  std::shared_ptr<LastCaptureStore> store = LastCaptureStore::make(std::nullopt, [](const QImage&) {
    return Expected<QByteArray, std::string>(QByteArray("png"));
  });
  AppController controller{&settings, store, std::make_unique<test::NullHotKeyService>()};
  int presented = 0;

  ShellFixture() {
    controller.presentEditor = [this](EditorWindowController& editor) {
      ++presented;
      editor.present();
    };
  }
  // The import queue worked off, and the editor's own import with it.
  bool settle() {
    return QTest::qWaitFor(
        [this] {
          return !controller.isImportingFiles() &&
                 !(controller.editor() && controller.editor()->exporting());
        },
        10000);
  }
};

TEST(AppController, OpeningTheShownDocumentAgainBringsTheSameEditorForward) {
  ShellFixture fixture;
  const auto shown = document();
  fixture.controller.openEditor(shown);
  EditorWindowController* editor = fixture.controller.editor();
  ASSERT_TRUE(editor);
  fixture.controller.openEditor(shown);
  EXPECT_EQ(fixture.controller.editor(), editor);
  EXPECT_EQ(fixture.presented, 2);
  EXPECT_EQ(fixture.store->trackedDocument(), shown);
}

TEST(AppController, AnotherDocumentReplacesTheEditorInItsFrame) {
  ShellFixture fixture;
  fixture.controller.openEditor(document());
  QPointer<EditorWindowController> first(fixture.controller.editor());
  int closes = 0;
  int focusRestores = 0;
  first->onClose = [&, previous = first->onClose] {
    ++closes;
    previous();
  };
  first->onRestoreFocus = [&] { ++focusRestores; };
  const QRect frame(130, 90, 1000, 820);
  first->window()->setGeometry(frame);

  int lastClosed = 0;
  fixture.controller.onLastEditorClosed = [&] { ++lastClosed; };
  // The frame as the new editor is presented: presenting then fits it to the
  // screen, which on the small test screen changes any frame.
  std::optional<QRect> presentedFrame;
  fixture.controller.presentEditor =
      [&, present = fixture.controller.presentEditor](EditorWindowController& editor) {
        presentedFrame = editor.window()->geometry();
        present(editor);
      };
  const auto second = document(Qt::green);
  fixture.controller.openEditor(second);
  EXPECT_EQ(lastClosed, 0);
  ASSERT_TRUE(fixture.controller.editor());
  EXPECT_NE(fixture.controller.editor(), first.data());
  EXPECT_EQ(&fixture.controller.editor()->captureDocument(), second.get());
  EXPECT_EQ(presentedFrame, frame);
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(focusRestores, 0);  // the replaced editor hands no focus away
  EXPECT_EQ(fixture.controller.openEditorCount(), 1u);
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(first.isNull());
}

TEST(AppController, ACleanReviewIsNotTracked) {
  ShellFixture fixture;
  const auto tracked = document();
  fixture.controller.openEditor(tracked);
  const auto review = document(Qt::yellow);
  review->setCleanReview(true);
  fixture.controller.openEditor(review);
  EXPECT_EQ(fixture.store->trackedDocument(), tracked);
}

TEST(AppController, ClosingTheLastEditorReturnsToTheAccessoryPolicy) {
  ShellFixture fixture;
  fixture.controller.presentEditor = [](EditorWindowController& editor) {
    ActivationPolicyPort::shared().setPolicy(ActivationPolicy::regular);
    editor.present();
  };
  int lastClosed = 0;
  fixture.controller.onLastEditorClosed = [&] { ++lastClosed; };
  fixture.controller.openEditor(document());
  EXPECT_EQ(ActivationPolicyPort::shared().policy(), ActivationPolicy::regular);
  fixture.controller.editor()->window()->close();
  EXPECT_FALSE(fixture.controller.editor());
  EXPECT_EQ(ActivationPolicyPort::shared().policy(), ActivationPolicy::accessory);
  EXPECT_EQ(lastClosed, 1);
}

TEST(AppController, AClosedEditorLeavesOnlyItsWindowsMaterialsForTheNextOne) {
  ShellFixture fixture;
  // Materials of other sizes, as resizes leave them.
  MaterialImageCache::clear();
  QImage scratch(40, 40, QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&scratch);
  for (int side = 10; side < 10 + int(MaterialImageCache::countLimit); ++side)
    EditorLightMaterial::drawWorkspace(painter, QRectF(0, 0, side, side));
  painter.end();
  ASSERT_EQ(MaterialImageCache::count(), MaterialImageCache::countLimit);

  const auto closeEditor = [&] {
    fixture.controller.editor()->window()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  };
  fixture.controller.openEditor(document());
  closeEditor();
  const std::size_t kept = MaterialImageCache::count();
  EXPECT_GT(kept, 0u);
  EXPECT_LE(kept, MaterialImageCache::windowSet);
  for (int side = 10; side < 10 + int(MaterialImageCache::countLimit); ++side)
    EXPECT_FALSE(MaterialImageCache::contains(materialCacheKey("light-workspace", side, side, 1)));

  // The next editor of that size finds every material it wears.
  const std::size_t bytes = MaterialImageCache::bytes();
  fixture.controller.openEditor(document());
  EXPECT_EQ(MaterialImageCache::count(), kept);
  EXPECT_EQ(MaterialImageCache::bytes(), bytes);
  closeEditor();
  EXPECT_EQ(MaterialImageCache::count(), kept);
}

// The materials left for the next editor stay while captures follow one
// another, and go once the program has had no editor open for a while.
TEST(AppController, TheMaterialsLeftForTheNextEditorGoOnceNoEditorWasOpenForAWhile) {
  TestLoop loop;
  ShellFixture fixture;
  const auto closeEditor = [&] {
    fixture.controller.editor()->window()->close();
    loop.runUntilIdle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    loop.runUntilIdle();
  };
  const auto lifetime =
      std::chrono::duration_cast<Clock::Duration>(AppController::keptMaterialsLifetime);
  fixture.controller.openEditor(document());
  closeEditor();
  ASSERT_GT(MaterialImageCache::count(), 0u);

  // Another capture before the time is out: its close starts the wait again.
  loop.advance(lifetime - std::chrono::seconds(1));
  EXPECT_GT(MaterialImageCache::count(), 0u);
  fixture.controller.openEditor(document());
  loop.advance(std::chrono::seconds(2));
  EXPECT_GT(MaterialImageCache::count(), 0u) << "an open editor's materials were let go";
  closeEditor();
  loop.advance(lifetime - std::chrono::seconds(1));
  EXPECT_GT(MaterialImageCache::count(), 0u);
  loop.advance(std::chrono::seconds(2));
  EXPECT_EQ(MaterialImageCache::count(), 0u);
}

// The last capture's pixels do not stay in an idle program: once no editor
// has been open for a while the written document goes, and it is read back
// from its file when it is opened again.
TEST(AppController, TheLastCaptureIsLetGoOnceNoEditorWasOpenForAWhile) {
  TestLoop loop;
  test::DeferredDeletions deferredDeletions;
  UserDefaults defaults{"shell-test-last-capture-release"};
  AppSettings settings{defaults};
  const std::filesystem::path file =
      test::makeTemporaryFolder("last-capture-release") / "Quillmark" / "LastCapture.plist";
  const auto store = AppController::makeLastCaptureStore(file);
  AppController controller{&settings, store, std::make_unique<test::NullHotKeyService>()};
  controller.presentEditor = [](EditorWindowController& editor) { editor.present(); };
  std::weak_ptr<CaptureDocument> shown;
  Uuid id;
  {
    const auto opened = document();
    shown = opened;
    id = opened->id();
    controller.openEditor(opened);
  }
  loop.advance(std::chrono::seconds(1));
  controller.editor()->window()->close();
  loop.runUntilIdle();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  loop.runUntilIdle();
  ASSERT_FALSE(shown.expired());
  loop.advance(std::chrono::duration_cast<Clock::Duration>(AppController::keptMaterialsLifetime) +
               std::chrono::seconds(1));
  loop.runUntilIdle();
  EXPECT_TRUE(shown.expired()) << "the last capture stayed in memory";
  EXPECT_TRUE(store->hasTrackedDocument());
  EXPECT_TRUE(controller.rebuildStatusMenu().findTitle("Open Last Capture")->enabled);

  // Its file gone meanwhile, nothing can be opened, and the tray says so.
  std::filesystem::path away = file;
  away += ".away";
  std::filesystem::rename(file, away);
  EXPECT_FALSE(store->hasTrackedDocument());
  const MenuModel without = controller.rebuildStatusMenu();
  EXPECT_FALSE(without.findTitle("Open Last Capture")->enabled);
  EXPECT_FALSE(without.find("reviewAnnotated")->enabled);
  std::filesystem::create_directory(file);  // nor a folder in its place
  EXPECT_FALSE(store->hasTrackedDocument());
  std::filesystem::remove(file);
  std::filesystem::rename(away, file);
  EXPECT_TRUE(controller.rebuildStatusMenu().findTitle("Open Last Capture")->enabled);

  const auto back = store->trackedDocument();
  ASSERT_TRUE(back);
  EXPECT_EQ(back->id(), id);
}

TEST(AppController, OpenFilesOpensTheFirstReadableImageAndReportsOthers) {
  ShellFixture fixture;
  QTemporaryDir folder;
  const QString broken = folder.filePath("broken.png");
  {
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a png");
  }
  const QString picture = folder.filePath("picture.png");
  QImage image(64, 48, QImage::Format_ARGB32);
  image.fill(Qt::red);
  ASSERT_TRUE(image.save(picture));
  QStringList errors;
  fixture.controller.presentFileImportError = [&](const QString& message, QWidget*) {
    errors << message;
  };
  fixture.controller.openFiles(
      {"--automation-server", folder.filePath("missing.png"), broken, picture});
  ASSERT_TRUE(fixture.settle());
  ASSERT_TRUE(fixture.controller.editor());
  EXPECT_EQ(fixture.controller.editor()->captureDocument().snapshot().image.image().size(),
            QSize(64, 48));
  // The missing name is said at once, the unreadable one once it was read.
  ASSERT_EQ(errors.size(), 2);
  EXPECT_EQ(errors[0], "“missing.png” could not be opened: there is no such file.");
  EXPECT_TRUE(errors[1].contains("broken.png"));
}

// A name that leads to no file, however it fails, is met with the alert and
// still counts as a request to open a file.
TEST(AppController, ANameThatLeadsToNoFileGetsTheAlert) {
  QTemporaryDir folder;
  ASSERT_TRUE(QFile::link(folder.filePath("gone.png"), folder.filePath("dangling.png")));
  ASSERT_TRUE(QFile::link(folder.filePath("loop-b.png"), folder.filePath("loop-a.png")));
  ASSERT_TRUE(QFile::link(folder.filePath("loop-a.png"), folder.filePath("loop-b.png")));
  for (const char* name : {"missing.png", "dangling.png", "loop-a.png", "notes"}) {
    SCOPED_TRACE(name);
    ShellFixture fixture;
    QStringList errors;
    fixture.controller.presentFileImportError = [&](const QString& message, QWidget*) {
      errors << message;
    };
    fixture.controller.openFiles({folder.filePath(QString::fromLatin1(name))});
    ASSERT_TRUE(fixture.settle());
    EXPECT_EQ(errors, QStringList{QStringLiteral("“%1” could not be opened: there is no such file.")
                                      .arg(QString::fromLatin1(name))});
    EXPECT_TRUE(fixture.controller.receivedFileOpenRequest());
    EXPECT_FALSE(fixture.controller.editor());
  }
}

TEST(AppController, WithoutAStoreTheLatestDocumentStaysInMemory) {
  UserDefaults defaults{"shell-test-memory"};
  AppSettings settings{defaults};
  AppController controller(&settings, nullptr, std::make_unique<test::NullHotKeyService>());
  controller.presentEditor = [](EditorWindowController&) {};
  const auto shown = document();
  controller.openEditor(shown);
  EXPECT_EQ(controller.lastCapture().trackedDocument(), shown);
}

// The editor's own ways to the settings window lead to the one the menu bar opens.
TEST(AppController, TheEditorsSettingsItemAndBrandViewOpenTheSettingsWindow) {
  for (const bool fromMenu : {true, false}) {
    ShellFixture fixture;
    int shown = 0;
    fixture.controller.presentAuxiliaryWindow = [&](QWidget&) { ++shown; };
    fixture.controller.openEditor(document());
    ASSERT_NE(fixture.controller.editor(), nullptr);
    EditorWindowController& editor = *fixture.controller.editor();
    if (fromMenu) {
      std::unique_ptr<QMenu> menu(editor.makeDocumentActionsMenu());
      for (QAction* action : menu->actions()) {
        if (action->text() == QStringLiteral("Settings…")) action->trigger();
      }
    } else {
      auto* brand = editor.toolbar()->findChild<EditorBrandView*>();
      ASSERT_NE(brand, nullptr);
      brand->click();
    }
    EXPECT_NE(fixture.controller.settingsWindow(), nullptr) << fromMenu;
    EXPECT_EQ(shown, 1) << fromMenu;
  }
}

TEST(AppController, SettingsOpensOnceAndARefusedShortcutPairKeepsTheOldOne) {
  ShellFixture fixture;
  int shown = 0;
  fixture.controller.presentAuxiliaryWindow = [&](QWidget&) { ++shown; };
  fixture.controller.openSettings();
  SettingsWindowController* window = fixture.controller.settingsWindow();
  ASSERT_TRUE(window);
  fixture.controller.openSettings();
  EXPECT_EQ(fixture.controller.settingsWindow(), window);
  EXPECT_EQ(shown, 2);

  const CaptureShortcut area = fixture.settings.areaShortcut();
  const CaptureShortcut full = fixture.settings.fullShortcut();
  // The stored pair is registered, as at launch; the area shortcut set to
  // the full-screen one's value is refused and leaves it registered.
  ASSERT_TRUE(fixture.controller.shortcuts().registerShortcuts(area, full));
  window->areaRecorder().setShortcut(full);
  window->areaRecorder().onRecord(full);
  EXPECT_FALSE(window->lastError().isEmpty());
  EXPECT_EQ(fixture.settings.areaShortcut(), area);
  EXPECT_EQ(fixture.settings.fullShortcut(), full);
  EXPECT_EQ(window->areaRecorder().shortcut(), area);
  EXPECT_EQ(fixture.controller.shortcuts().refs().size(), 2u);

  // A free key is registered and stored.
  CaptureShortcut other = area;
  other.keyCode = 0x14;  // the 3 key
  window->areaRecorder().setShortcut(other);
  window->areaRecorder().onRecord(other);
  EXPECT_TRUE(window->lastError().isEmpty());
  EXPECT_EQ(fixture.settings.areaShortcut(), other);

  // Recording unregisters every hot key until it ends.
  window->areaRecorder().onRecordingChanged(true);
  EXPECT_TRUE(fixture.controller.shortcuts().refs().empty());
  window->areaRecorder().onRecordingChanged(false);
  EXPECT_EQ(fixture.controller.shortcuts().refs().size(), 2u);

  // The settings window's button opens the Assistant Connections window, once.
  window->onAssistantConnections();
  AssistantConnectionsWindow* assistants = fixture.controller.assistantWindow();
  ASSERT_TRUE(assistants);
  fixture.controller.showAssistantConnections();
  EXPECT_EQ(fixture.controller.assistantWindow(), assistants);
  // It shows the one connection controller, over the settings' store.
  EXPECT_EQ(assistants->statusLabel().text(), QStringLiteral("Assistant connections are off."));
  EXPECT_FALSE(fixture.controller.assistantConnection().isEnabled());
  fixture.defaults.set("assistantConnectionsEnabled", KeyedValue(true));
  EXPECT_TRUE(fixture.controller.assistantConnection().isEnabled());
  assistants->refresh();
  EXPECT_TRUE(assistants->enabledBox().isChecked());
}

TEST(AppController, HelpAttachesToAVisibleEditorElseStandsAlone) {
  ShellFixture fixture;
  fixture.controller.openHelp();
  ASSERT_TRUE(fixture.controller.helpWindow());
  EXPECT_EQ(fixture.controller.helpWindow()->parentWidget(), nullptr);
  fixture.controller.helpWindow()->close();

  fixture.controller.openEditor(document());
  fixture.controller.openHelp();
  ASSERT_TRUE(fixture.controller.helpWindow());
  EXPECT_EQ(fixture.controller.helpWindow()->parentWidget(), fixture.controller.editor()->window());
  EXPECT_EQ(WindowSheets::attachedSheet(*fixture.controller.editor()->window()),
            fixture.controller.helpWindow());
}

// The program active when a capture was asked for gets the focus back when
// the last editor closes, once; an editor replaced by the next capture's
// hands it nothing.
TEST(AppController, ClosingTheLastEditorGivesTheFocusBackToThePreviousProgramOnce) {
  ShellFixture fixture;
  const RunningApplication terminal{4242, "terminal", 0x1a00007};
  fixture.controller.frontmostApplication = [&] { return std::optional(terminal); };
  std::vector<RunningApplication> activated;
  fixture.controller.activateApplication = [&](const RunningApplication& application) {
    activated.push_back(application);
  };
  fixture.controller.captureService().permissionCheck = [] { return true; };
  fixture.controller.captureFull();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !fixture.controller.capturing(); }, 10000));
  EXPECT_EQ(fixture.controller.captureCommands().previousApp(), terminal)
      << "remembered when the capture was asked for";

  fixture.controller.openEditor(document(Qt::red));
  fixture.controller.openEditor(document(Qt::green));
  EXPECT_TRUE(activated.empty()) << "a replaced editor hands no focus away";
  fixture.controller.editor()->window()->close();
  EXPECT_EQ(activated, std::vector<RunningApplication>{terminal});
  EXPECT_EQ(fixture.controller.captureCommands().previousApp(), std::nullopt);

  fixture.controller.openEditor(document());
  fixture.controller.editor()->window()->close();
  EXPECT_EQ(activated.size(), 1u) << "once only";
}

TEST(AppController, AFreeStandingHelpWindowIsHiddenForACaptureButASheetIsNot) {
  ShellFixture fixture;
  fixture.controller.captureService().permissionCheck = [] { return true; };
  fixture.controller.openHelp();
  QWidget* help = fixture.controller.helpWindow();
  ASSERT_TRUE(help && help->isVisible());
  fixture.controller.captureFull();
  const std::vector<QWidget*> hidden = fixture.controller.captureCommands().hiddenCaptureWindows();
  EXPECT_NE(std::find(hidden.begin(), hidden.end(), help), hidden.end());
  EXPECT_FALSE(help->isVisible());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !fixture.controller.capturing(); }, 10000));
  help->close();

  fixture.controller.openEditor(document());
  fixture.controller.openHelp();
  QWidget* sheet = fixture.controller.helpWindow();
  ASSERT_TRUE(sheet && sheet->parentWidget());
  fixture.controller.captureFull();
  const std::vector<QWidget*> withSheet =
      fixture.controller.captureCommands().hiddenCaptureWindows();
  EXPECT_EQ(std::find(withSheet.begin(), withSheet.end(), sheet), withSheet.end());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !fixture.controller.capturing(); }, 10000));
}

struct RecordingSink final : LogSink {
  std::mutex lock;
  std::vector<LogRecord> records;
  void write(const LogRecord& record) override {
    std::lock_guard guard(lock);
    records.push_back(record);
  }
};

QString writeFile(QTemporaryDir& folder, const QString& name, const QByteArray& bytes) {
  QFile file(folder.filePath(name));
  EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
  return file.fileName();
}

TEST(AppController, OnlyUnsupportedFilesGiveOneMessage) {
  ShellFixture fixture;
  QTemporaryDir folder;
  QStringList errors;
  fixture.controller.presentFileImportError = [&](const QString& message, QWidget*) {
    errors << message;
  };
  fixture.controller.openFiles(
      {writeFile(folder, "notes.txt", "hello"), writeFile(folder, "data.csv", "1,2")});
  EXPECT_FALSE(fixture.controller.editor());
  EXPECT_EQ(errors, QStringList{errorDescription(ImageImportError::unreadable)});
}

TEST(AppController, RefusedFileIsLoggedWithItsNameAndTheNextOneOpens) {
  ShellFixture fixture;
  QTemporaryDir folder;
  QStringList errors;
  fixture.controller.presentFileImportError = [&](const QString& message, QWidget*) {
    errors << message;
  };
  auto sink = std::make_shared<RecordingSink>();
  Logging::setSink(sink);
  const QString broken = writeFile(folder, "broken.png", "not a png at all");
  {
    QPdfWriter writer(folder.filePath("paper.pdf"));
    writer.setPageSize(QPageSize(QPageSize::A6));
    writer.setResolution(72);
    QPainter painter(&writer);
    painter.fillRect(10, 10, 40, 40, Qt::black);
  }
  fixture.controller.openFiles({broken, folder.filePath("paper.pdf")});
  ASSERT_TRUE(fixture.settle());
  Logging::setSink(nullptr);

  ASSERT_TRUE(fixture.controller.editor());
  const CaptureDocument& document = fixture.controller.editor()->captureDocument();
  ASSERT_TRUE(document.pdfPage());
  EXPECT_EQ(document.pdfPage()->number, 1);
  EXPECT_DOUBLE_EQ(document.density(), 2.0);
  ASSERT_EQ(errors.size(), 1);
  EXPECT_TRUE(errors.front().contains("broken.png"));
  bool logged = false;
  for (const auto& record : sink->records)
    logged = logged || (record.category == "Import" &&
                        record.message.find("broken.png") != std::string::npos);
  EXPECT_TRUE(logged);
}

TEST(AppController, AFileOpenedOverAnEditorReplacesItsImageWithoutEndingTheApplication) {
  ShellFixture fixture;
  QTemporaryDir folder;
  int lastClosed = 0;
  fixture.controller.onLastEditorClosed = [&] { ++lastClosed; };
  const auto write = [&](const char* name, QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::blue);
    const QString path = folder.filePath(name);
    EXPECT_TRUE(image.save(path));
    return path;
  };
  fixture.controller.openFiles({write("a.png", {30, 20})});
  ASSERT_TRUE(fixture.settle());
  EditorWindowController* first = fixture.controller.editor();
  fixture.controller.openFiles({write("b.png", {50, 40})});
  ASSERT_TRUE(fixture.settle());
  ASSERT_TRUE(fixture.controller.editor());
  EXPECT_EQ(fixture.controller.editor(), first);
  EXPECT_EQ(fixture.controller.editor()->captureDocument().snapshot().image.image().size(),
            QSize(50, 40));
  EXPECT_EQ(lastClosed, 0);
  fixture.controller.editor()->closeEditor();
  EXPECT_EQ(lastClosed, 1);
}

QString writeSized(const QTemporaryDir& folder, const char* name, QSize size) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(Qt::darkRed);
  const QString path = folder.filePath(name);
  EXPECT_TRUE(image.save(path));
  return path;
}

TEST(AppControllerImports, FilesAreTakenInOrderTheFirstAsANewDocument) {
  ShellFixture fixture;
  QTemporaryDir folder;
  Composition stored = fixture.settings.compositionDefaults();
  stored.padding = 44;
  fixture.settings.setCompositionDefaults(stored);
  std::vector<QSize> shown;
  fixture.controller.openFiles({writeSized(folder, "one.png", {10, 10}),
                                writeSized(folder, "two.png", {20, 10}),
                                writeSized(folder, "three.png", {30, 10})});
  EXPECT_TRUE(fixture.controller.receivedFileOpenRequest());
  EXPECT_TRUE(fixture.controller.isImportingFiles());
  ASSERT_TRUE(QTest::qWaitFor([&] { return fixture.controller.editor() != nullptr; }, 10000));
  EditorWindowController* editor = fixture.controller.editor();
  EXPECT_EQ(editor->captureDocument().displayName(), QStringLiteral("one.png"));
  EXPECT_EQ(editor->captureDocument().composition(), fixture.settings.compositionDefaults());
  ASSERT_TRUE(fixture.settle());
  // The second and third replaced the first one's image in the same editor.
  EXPECT_EQ(fixture.controller.editor(), editor);
  EXPECT_EQ(editor->captureDocument().snapshot().image.image().size(), QSize(30, 10));
  EXPECT_EQ(editor->captureDocument().undo().undoActionName(), "Paste Image");
  editor->captureDocument().undo().undo();
  EXPECT_EQ(editor->captureDocument().snapshot().image.image().size(), QSize(20, 10));
}

TEST(AppControllerImports, AnImportWaitsForTheEditorsExportAndGuardsTheCommands) {
  ShellFixture fixture;
  QTemporaryDir folder;
  fixture.controller.openFiles({writeSized(folder, "first.png", {12, 12})});
  ASSERT_TRUE(fixture.settle());
  EditorWindowController& editor = *fixture.controller.editor();
  editor.setExporting(true);
  fixture.controller.openFiles({writeSized(folder, "later.png", {40, 16})});
  for (int pass = 0; pass < 20; ++pass) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_TRUE(fixture.controller.isImportingFiles());
  EXPECT_EQ(editor.captureDocument().snapshot().image.image().size(), QSize(12, 12));
  // Busy: the pasteboard commands refuse.
  MemoryImportPasteboard pasteboard;
  fixture.controller.setCaptureClipboard(pasteboard);
  QMimeData drop;
  drop.setUrls({QUrl::fromLocalFile(writeSized(folder, "drop.png", {8, 8}))});
  EXPECT_FALSE(fixture.controller.importFromPasteboard(drop));

  editor.setExporting(false);
  ASSERT_TRUE(fixture.settle());
  EXPECT_EQ(editor.captureDocument().snapshot().image.image().size(), QSize(40, 16));

  // Idle again: text on the pasteboard does nothing, a dropped file is queued.
  auto text = std::make_unique<QMimeData>();
  text->setText("words");
  pasteboard.setContents(std::move(text));
  fixture.controller.captureFromClipboard();
  EXPECT_FALSE(fixture.controller.isImportingFiles());
  EXPECT_TRUE(fixture.controller.importFromPasteboard(drop));
  ASSERT_TRUE(fixture.settle());
  EXPECT_EQ(editor.captureDocument().snapshot().image.image().size(), QSize(8, 8));
}

TEST(AppControllerImports, CancellingDropsTheRestOfTheQueue) {
  ShellFixture fixture;
  QTemporaryDir folder;
  fixture.controller.openFiles({writeSized(folder, "a.png", {10, 10})});
  ASSERT_TRUE(fixture.settle());
  fixture.controller.editor()->setExporting(true);
  fixture.controller.openFiles(
      {writeSized(folder, "b.png", {20, 20}), writeSized(folder, "c.png", {30, 30})});
  EXPECT_EQ(fixture.controller.pendingImportCount(), 2u);
  fixture.controller.cancelImports();
  EXPECT_EQ(fixture.controller.pendingImportCount(), 0u);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !fixture.controller.isImportingFiles(); }, 10000));
  fixture.controller.editor()->setExporting(false);
  EXPECT_EQ(fixture.controller.editor()->captureDocument().snapshot().image.image().size(),
            QSize(10, 10));
}

TEST(AppControllerImports, OpenFileUsesOnePanelAndTheEditorsOnceOneIsOpen) {
  ShellFixture fixture;
  QTemporaryDir folder;
  int shown = 0, forward = 0;
  std::function<void(std::optional<QUrl>)> answer;
  fixture.controller.presentFileOpenPanel = [&](QFileDialog& panel,
                                                std::function<void(std::optional<QUrl>)> done) {
    ++shown;
    EXPECT_EQ(panel.windowTitle(), QStringLiteral("Open Image/PDF"));
    answer = std::move(done);
  };
  fixture.controller.presentExistingFileOpenPanel = [&](QFileDialog&) { ++forward; };
  fixture.controller.performMenuAction("openFile", {});
  fixture.controller.openFile();
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(forward, 1);
  answer(QUrl::fromLocalFile(writeSized(folder, "chosen.png", {24, 18})));
  EXPECT_EQ(fixture.controller.fileOpenPanel(), nullptr);
  ASSERT_TRUE(fixture.settle());
  ASSERT_TRUE(fixture.controller.editor());
  EditorWindowController& editor = *fixture.controller.editor();
  EXPECT_EQ(editor.captureDocument().displayName(), QStringLiteral("chosen.png"));

  // With an editor the command runs the editor's own panel.
  int editorPanels = 0;
  editor.presentOpenPanel = [&](QWidget&, std::function<void(std::optional<QUrl>)>, QFileDialog&) {
    ++editorPanels;
  };
  fixture.controller.openFile();
  EXPECT_EQ(editorPanels, 1);
  EXPECT_NE(editor.fileOpenPanel(), nullptr);
  EXPECT_EQ(shown, 1);
}

}  // namespace
}  // namespace quillmark
