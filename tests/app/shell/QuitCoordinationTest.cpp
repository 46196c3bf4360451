/*
 * Checks how the application controller decides whether it may end, and what is on disk by then. A
 * user's quit opens a pending question, saves the retained editors through the journal and the
 * last capture through its store, then ends or refuses with an alert. An assistant's quit is
 * prepared and saved beforehand; its stored request makes the termination handler decide at once,
 * and a refusal goes back to the workspace. The fixtures use real controllers, journals and
 * stores, with hooks that make writes fail or slip in changes while a save is under way.
 */
#include "ShellTestSupport.h"
#include "app/automation/native/AutomationNative.h"
#include "app/automation/workspace/AutomationAccess.h"
#include "app/automation/workspace/AutomationJournal.h"
#include "app/automation/workspace/AutomationWorkspace.h"
#include "app/canvas/AnnotationCanvas.h"
#include "app/canvas/AnnotationTextView.h"
#include "app/editor/EditorWindow.h"
#include "app/editor/EditorWindowController.h"
#include "app/editor/import/ImportedImage.h"
#include "app/model/CaptureDocument.h"
#include "app/model/CaptureUndoManager.h"
#include "app/model/ImageRef.h"
#include "app/model/LastCaptureArchive.h"
#include "app/model/LastCaptureStore.h"
#include "app/model/Tool.h"
#include "app/settings/AppSettings.h"
#include "app/shell/AppController.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/tasks/CancellationError.h"
#include "platform/tasks/MainThread.h"
#include "platform/tasks/Sleep.h"
#include "platform/tasks/TestLoop.h"
#include "shared/automation/AutomationFailure.h"
#include "shared/automation/AutomationInstallation.h"
#include "shared/automation/LaunchStoppedStore.h"
#include "tests/shared/automation/FakeInstallation.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QMessageBox>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <exception>
#include <map>
#include <set>

namespace quillmark {
namespace {

// What the preparation answers when the application may not end yet.
const QString waitForAssistant =
    QStringLiteral("Wait for assistant work to finish before quitting or restarting Quillmark.");
const QString finishCapture = QStringLiteral(
    "Finish the current capture, import, or export before quitting or restarting Quillmark.");
// The answer when a journal write throws. The failure's own text does not appear in it.
const QString retainedUnsaved =
    QStringLiteral("Quillmark could not save all retained images. Your editors stayed open.");
// The part after the blank line carries the encoder's error, here the "disk full" that the fixture
// returns while saveFails is set.
const QString lastCaptureUnsaved = QStringLiteral(
    "Quillmark could not save the current image and undo history. Your editor stayed "
    "open.\n\nPNG encoding failed: disk full");
// The answer when the document kept changing through the last pass the preparation allows.
const QString finishEditing = QStringLiteral(
    "Finish editing the current image, then try quitting or restarting again. Your editor "
    "stayed open.");
// An assistant's quit refused before the preparation.
const std::string nativeWorkOpen = "Finish native drafts and dialogs before quitting.";

// Stands in for the workspace's side of an assistant's quit. It grants or refuses by a flag and
// records the keys and reasons it is given, so tests can tell an unasked question from a refused
// one.
class FakeWorkspace : public QuitWorkspace {
 public:
  bool authorizes = true;
  std::vector<QString> authorized;
  std::vector<std::pair<QString, QString>> cancelled;

  bool authorizeQuit(const QString& key) override {
    authorized.push_back(key);
    return authorizes;
  }
  // Takes its strings by value so that they live in the coroutine itself, however late its body
  // runs.
  Task<> cancelPendingQuit(QString key, QString reason) override {
    cancelled.emplace_back(std::move(key), std::move(reason));
    co_return;
  }
};

// Keeps the launch-stopped flags in memory under the pair of suite and key. A flag never written
// reads as false.
class MemoryLaunchStoppedStore : public LaunchStoppedStore {
 public:
  bool readFlag(const std::string& suite, const std::string& key) override {
    const auto found = flags.find({suite, key});
    return found != flags.end() && found->second;
  }
  void writeFlag(const std::string& suite, const std::string& key, bool value) override {
    flags[{suite, key}] = value;
  }
  std::map<std::pair<std::string, std::string>, bool> flags;
};

// The journal and store callbacks reach back into this object, so the flags and hooks they read
// are declared before them, and the controller that uses both comes after. The callbacks capture
// this, so the fixture must not be moved.
struct QuitFixture {
  TestLoop loop;
  test::DeferredDeletions deferredDeletions;
  std::filesystem::path folder = test::makeTemporaryFolder("quit") / "RetainedEditors";
  // Atomic because the journal's callback reads it directly, outside the part handed to the main
  // thread, while tests set it from the main thread.
  std::atomic<bool> journalFails = false;
  // Run on the main thread after a retained-editor record has been written,
  // while the save waits for the rest: once, and after every record.
  std::function<void()> duringSave;
  std::function<void()> afterEachRecord;
  // Runs once, on the main thread, while the last capture's image is encoded
  // (its first write), before the write reports back.
  std::function<void()> duringEncoding;
  int recordsWritten = 0;
  std::shared_ptr<AutomationJournal> journal = std::make_shared<AutomationJournal>(
      folder, [this](AutomationJournal::WriteBoundary boundary) {
        // Tested before the boundary is looked at, so a failing write already stops at the first
        // boundary it reports and is never counted.
        if (journalFails) throw std::runtime_error("disk full");
        // A record counts only after its rename, when the file is in place under its final name.
        if (boundary != AutomationJournal::WriteBoundary::afterRename) return;
        runOnMainThread([this] {
          ++recordsWritten;
          // The hook is emptied before it is called, so a change that causes further writes cannot
          // set it off again. The hook for every record stays in place.
          if (const auto hook = std::exchange(duringSave, nullptr)) hook();
          if (afterEachRecord) afterEachRecord();
        });
      });
  UserDefaults defaults{"quit-test-" + std::to_string(reinterpret_cast<std::uintptr_t>(this))};
  AppSettings settings{defaults};
  bool saveFails = false;
  std::filesystem::path lastCaptureFile = test::makeTemporaryFolder("quit-last") / "LastCapture";
  std::shared_ptr<LastCaptureStore> store = LastCaptureStore::make(
      lastCaptureFile, [this](const QImage& image) -> Expected<QByteArray, std::string> {
        // A failing encoding returns here, before duringEncoding is used up.
        if (saveFails) return unexpected(std::string("disk full"));
        runOnMainThread([this] {
          if (const auto hook = std::exchange(duringEncoding, nullptr)) hook();
        });
        return test::pngBytes(image);
      });
  AppController controller{&settings, store, std::make_unique<test::NullHotKeyService>(), journal};
  std::shared_ptr<FakeWorkspace> workspace = std::make_shared<FakeWorkspace>();
  int terminations = 0;
  int launchStoppedCleared = 0;
  int updatesAborted = 0;
  bool modal = false;
  // Each alert, and whether the quit's question was still open when it came.
  std::vector<std::pair<QString, bool>> alerts;

  QuitFixture() {
    controller.presentEditor = [](EditorWindowController&) {};
    // Replaces the real end of the process by a count, so a test can go on and look at what the
    // quit left behind.
    controller.termination().terminate = [this] { ++terminations; };
    controller.clearLaunchStopped = [this] { ++launchStoppedCleared; };
    controller.updateAborted = [this] { ++updatesAborted; };
    // A real modal window counts as well.
    controller.hasModalWindow = [this, real = controller.hasModalWindow] {
      // The name real holds the controller's hook as it was before this assignment, since the
      // capture is made first. The new hook therefore does not call itself.
      return modal || real();
    };
    controller.presentQuitFailure = [this](const QString& message) {
      alerts.emplace_back(message, controller.termination().awaitingReply());
    };
  }

  void run(Task<> task) { test::runToEnd(loop, std::move(task)); }

  // What the workspace's quit hook does once it has saved.
  void assistantQuit() {
    // The request has to be stored before the application is asked to end, because finding it is
    // what sends the question down the assistant's path instead of the user's.
    controller.automationQuitRequest = AutomationQuitRequest{QStringLiteral("quit-key"), workspace};
    controller.terminateApplication();
  }

  // Runs the preparation alone, without ending anything. An empty answer means the application may
  // quit, a text says why not. The initial "unfinished" keeps a preparation that never came back
  // from passing for a success.
  std::optional<QString> prepare(int allowedAssistantRequests, bool includeLastCapture) {
    std::optional<QString> message = QStringLiteral("unfinished");
    // The lambda is a temporary, but it lives until this whole statement ends. The coroutine may
    // therefore use its captures for as long as run needs.
    run([&]() -> Task<> {
      message = co_await controller.prepareToQuit(allowedAssistantRequests, includeLastCapture);
    }());
    return message;
  }

  // The last capture's file as this write left it: each write replaces it.
  ino_t lastCaptureWrite() const {
    // Uses the inode number to tell one write from the next without reading the contents. No file
    // gives 0.
    struct stat status {};
    return ::stat(lastCaptureFile.c_str(), &status) == 0 ? status.st_ino : 0;
  }

  // A user's stroke on the document: one more annotation, one more revision.
  void annotate(CaptureDocument& document) {
    Annotation arrow = settings.defaultAnnotation(Tool::arrow, 4, 4);
    arrow.end = {30, 20};
    document.addAnnotation(arrow);
  }

  // The last capture as written to its file.
  std::optional<LastCaptureArchive> savedLastCapture() const {
    // A file that is missing or cannot be read gives an empty result, so tests can use this to see
    // whether anything was saved at all.
    auto restored = LastCaptureStore::readArchive(lastCaptureFile);
    if (!restored) return std::nullopt;
    return restored->archive;
  }
};

TEST(QuitCoordination, AUserQuitWithNothingOpenWaitsForTheSaveThenEnds) {
  QuitFixture fixture;
  fixture.controller.quit();
  EXPECT_TRUE(fixture.controller.termination().awaitingReply());
  EXPECT_EQ(fixture.terminations, 0) << "the answer is later";
  fixture.loop.runUntilIdle();
  EXPECT_EQ(fixture.terminations, 1);
  EXPECT_TRUE(fixture.alerts.empty());
  // Clearing the flag belongs to a quit that is refused; one that ends the application leaves it
  // alone.
  EXPECT_EQ(fixture.launchStoppedCleared, 0);
}

TEST(QuitCoordination, AUserQuitSavesTheRetainedEditorsAndTheLastCapture) {
  QuitFixture fixture;
  const auto first = test::picture(Qt::red);
  const auto second = test::picture(Qt::blue);
  fixture.run(fixture.controller.presentDocument(first));
  fixture.run(fixture.controller.presentDocument(second));
  // Presenting documents writes records too. They are removed here, and the store's tracked
  // document is dropped below, so whatever is found afterwards was put there by the quit.
  for (const auto& entry : std::filesystem::directory_iterator(fixture.folder)) {
    std::filesystem::remove(entry.path());
  }
  fixture.store->track(nullptr);

  fixture.controller.quit();
  fixture.loop.runUntilIdle();
  EXPECT_EQ(fixture.terminations, 1);
  EXPECT_EQ(test::documentRecordCount(fixture.folder), 2u)
      << "the retained and the current document";
  // The quit has to track the current document again, not the one that was moved to the
  // background.
  EXPECT_EQ(fixture.store->trackedDocument(), second);
}

// One reason to refuse a user's quit. The arrangement runs with an editor already open, so it can
// change that editor or put a second one over it.
struct RefusalCase {
  const char* name;
  std::function<void(QuitFixture&)> arrange;
  QString message;
};

TEST(QuitCoordination, ARefusedUserQuitRepliesFalseThenShowsWhy) {
  const RefusalCase cases[] = {
      {"export", [](QuitFixture& f) { f.controller.editor()->setExporting(true); }, finishCapture},
      {"file import", [](QuitFixture& f) { test::startFileImport(f.controller); }, finishCapture},
      {"assistant work", [](QuitFixture& f) { f.controller.assistantActivityCount = 1; },
       waitForAssistant},
      {"retained images unsaved",
       [](QuitFixture& f) {
         // A lone editor is kept as the last capture, not in the journal.
         f.run(f.controller.presentDocument(test::picture(Qt::red)));
         // Set only after the second document is presented, so that it is the quit's own write
         // that fails.
         f.journalFails = true;
       },
       retainedUnsaved},
      {"save error", [](QuitFixture& f) { f.saveFails = true; }, lastCaptureUnsaved},
  };
  for (const RefusalCase& item : cases) {
    SCOPED_TRACE(item.name);
    QuitFixture fixture;
    fixture.controller.openEditor(test::picture(Qt::green));
    item.arrange(fixture);
    fixture.controller.quit();
    fixture.loop.runUntilIdle();
    EXPECT_EQ(fixture.terminations, 0);
    ASSERT_EQ(fixture.alerts.size(), 1u);
    EXPECT_EQ(fixture.alerts[0].first, item.message);
    EXPECT_FALSE(fixture.alerts[0].second) << "the reply goes before the alert";
    // A refusal also calls off what was waiting for the application to end: a pending update is
    // aborted and the launch-stopped flag cleared, once each.
    EXPECT_EQ(fixture.updatesAborted, 1);
    EXPECT_EQ(fixture.launchStoppedCleared, 1);
    EXPECT_NE(fixture.controller.editor(), nullptr) << "the editor stays open";
  }
}

TEST(QuitCoordination, AQuitRefusedForAnExportSucceedsOnceItEnds) {
  QuitFixture fixture;
  fixture.controller.openEditor(test::picture(Qt::green));
  fixture.controller.editor()->setExporting(true);
  fixture.controller.quit();
  fixture.loop.runUntilIdle();
  EXPECT_EQ(fixture.terminations, 0);
  // Nothing of the refusal may stick: the same controller, asked again after the export, must open
  // a new question and end.
  fixture.controller.editor()->setExporting(false);
  fixture.controller.quit();
  fixture.loop.runUntilIdle();
  EXPECT_EQ(fixture.terminations, 1);
}

// An import that never ends, as one the PDF library never came back from
// did: it holds the quit back only until its bound, then the quit goes on.
TEST(QuitCoordination, AnImportThatNeverEndsHoldsTheQuitOnlyUntilItsBound) {
  // The application and an editor each have a loader of their own, so the bound is tested for
  // both.
  for (const bool inEditor : {false, true}) {
    SCOPED_TRACE(inEditor ? "the editor's import" : "the application's import");
    QuitFixture fixture;
    int cancelled = 0;
    // An import that waits a year of test time and so ends only by cancellation. It counts the
    // cancellation and throws it on, so the caller still sees the import as cancelled and not as
    // unreadable.
    const auto neverEnds = [counter = &cancelled](ImageImportSourceValue, CancellationToken token)
        -> Task<Expected<ImportedImage, ImageImportFailure>> {
      try {
        co_await sleepFor(std::chrono::hours(24 * 365), token);
      } catch (const CancellationError&) {
        ++*counter;
        throw;
      }
      co_return unexpected(ImageImportFailure{ImageImportError::unreadable});
    };
    fixture.controller.loadImport = neverEnds;
    if (inEditor) {
      fixture.controller.openEditor(test::picture(Qt::green));
      // The editor's loader can be replaced only once the editor exists, and it must be in place
      // before the import starts.
      fixture.controller.editor()->loadImport = neverEnds;
    }
    test::startFileImport(fixture.controller);
    // Stops one second short of the bound, where the import must still count as running and the
    // quit must still be refused.
    fixture.loop.advance(AppController::importQuitBound - std::chrono::seconds(1));
    ASSERT_TRUE(fixture.controller.isImportingFiles());
    fixture.controller.quit();
    fixture.loop.runUntilIdle();
    EXPECT_EQ(fixture.terminations, 0);
    ASSERT_EQ(fixture.alerts.size(), 1u);
    EXPECT_EQ(fixture.alerts[0].first, finishCapture);

    // Brings the import's age to exactly the bound, which is already enough to let the quit
    // through.
    fixture.loop.advance(std::chrono::seconds(1));
    fixture.controller.quit();
    fixture.loop.runUntilIdle();
    EXPECT_EQ(fixture.terminations, 1);
    // Still the one alert from the first attempt: the quit that goes on shows nothing.
    EXPECT_EQ(fixture.alerts.size(), 1u);
    EXPECT_FALSE(fixture.controller.isImportingFiles()) << "the queue is cancelled";
    if (!inEditor) {
      EXPECT_EQ(cancelled, 1);
    }
  }
}

// One state in which an assistant asks to quit. The field ends picks between two sets of
// expectations: the application ends with nothing cancelled, or it stays and the workspace is told
// why.
struct AssistantCase {
  const char* name;
  std::function<void(QuitFixture&)> arrange;
  bool ends;
};

TEST(QuitCoordination, AnAssistantQuitEndsOnlyWhenAuthorisedAndQuiet) {
  const AssistantCase cases[] = {
      {"quiet", [](QuitFixture&) {}, true},
      {"not authorised", [](QuitFixture& f) { f.workspace->authorizes = false; }, false},
      {"modal window", [](QuitFixture& f) { f.modal = true; }, false},
      {"file import", [](QuitFixture& f) { test::startFileImport(f.controller); }, false},
      {"assistant work", [](QuitFixture& f) { f.controller.assistantActivityCount = 1; }, false},
      {"exporting editor",
       [](QuitFixture& f) {
         f.controller.openEditor(test::picture(Qt::green));
         f.controller.editor()->setExporting(true);
       },
       false},
  };
  for (const AssistantCase& item : cases) {
    SCOPED_TRACE(item.name);
    QuitFixture fixture;
    item.arrange(fixture);
    fixture.assistantQuit();
    // The assistant's path decides at once.
    EXPECT_FALSE(fixture.controller.termination().awaitingReply());
    // Checked before the loop runs again, so an answer that needed any waiting would fail here.
    EXPECT_EQ(fixture.terminations, item.ends ? 1 : 0);
    EXPECT_FALSE(fixture.controller.automationQuitRequest.has_value()) << "the request is used up";
    fixture.loop.runUntilIdle();
    // Asked exactly once in every row, even where a dialog, an import or an export is what stops
    // the quit.
    EXPECT_EQ(fixture.workspace->authorized, std::vector<QString>{QStringLiteral("quit-key")});
    if (item.ends) {
      EXPECT_TRUE(fixture.workspace->cancelled.empty());
      EXPECT_EQ(fixture.launchStoppedCleared, 0);
    } else {
      // Looked at only after the loop has run, since cancelling is a task while the refusal itself
      // is immediate.
      ASSERT_EQ(fixture.workspace->cancelled.size(), 1u);
      EXPECT_EQ(fixture.workspace->cancelled[0].first, QStringLiteral("quit-key"));
      EXPECT_EQ(fixture.workspace->cancelled[0].second,
                QStringLiteral("Native work or access changed before termination."));
      EXPECT_EQ(fixture.launchStoppedCleared, 1);
    }
    EXPECT_TRUE(fixture.alerts.empty()) << "nothing is shown to the user";
  }
}

TEST(QuitCoordination, AnAssistantsQuitUnheardDuringARefusedUserQuitIsCancelledWithIt) {
  QuitFixture fixture;
  fixture.controller.openEditor(test::picture(Qt::green));
  fixture.controller.editor()->setExporting(true);
  fixture.controller.quit();
  ASSERT_TRUE(fixture.controller.termination().awaitingReply());
  // Its question goes unasked while the user's is open.
  fixture.assistantQuit();
  fixture.loop.runUntilIdle();

  EXPECT_EQ(fixture.terminations, 0);
  EXPECT_TRUE(fixture.workspace->authorized.empty());
  EXPECT_FALSE(fixture.controller.automationQuitRequest) << "nothing is left pending";
  // The assistant is given the reason the user's quit failed, not the general text about changed
  // work or access, because its own question was never put.
  EXPECT_EQ(
      fixture.workspace->cancelled,
      (std::vector<std::pair<QString, QString>>{{QStringLiteral("quit-key"), finishCapture}}));
  // Two quits came to nothing, but there was one refusal, so the flag is cleared once.
  EXPECT_EQ(fixture.launchStoppedCleared, 1);
}

TEST(QuitCoordination, AQuitAfterARefusedAssistantQuitGoesTheUsersWay) {
  QuitFixture fixture;
  fixture.modal = true;
  fixture.assistantQuit();
  fixture.loop.runUntilIdle();
  fixture.modal = false;
  fixture.controller.quit();
  EXPECT_TRUE(fixture.controller.termination().awaitingReply());
  fixture.loop.runUntilIdle();
  EXPECT_EQ(fixture.terminations, 1);
  // The count stays at 1 from the first attempt. A request left over from the refusal would have
  // asked the workspace again and sent the user's quit down the wrong path.
  EXPECT_EQ(fixture.workspace->authorized.size(), 1u);
}

// Counts the paint events sent to the object it is installed on. It returns false so that the
// events still reach the widget and drawing goes on as usual.
class PaintCounter : public QObject {
 public:
  int paints = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

TEST(QuitCoordination, AQuitEndsTheEditInProgressAndRedrawsNothingElse) {
  for (const bool editing : {false, true}) {
    SCOPED_TRACE(editing ? "text being edited" : "nothing in progress");
    QuitFixture fixture;
    const auto shown = test::picture(Qt::white, {400, 300});
    Annotation note = fixture.settings.defaultAnnotation(Tool::text, 40, 40);
    note.end = {300, 120};
    note.text = QStringLiteral("before");
    shown->addAnnotation(note);
    fixture.controller.openEditor(shown);
    EditorWindowController& editor = *fixture.controller.editor();
    AnnotationCanvas& canvas = editor.canvas();
    editor.window()->show();
    if (editing) {
      canvas.beginTextEditing(shown->annotations().front(), true);
      ASSERT_NE(canvas.textEditor(), nullptr);
      // The new text sits only in the text view so far. It reaches the document when the quit ends
      // the editing, which the annotation's text shows below.
      canvas.textEditor()->setString(QStringLiteral("after"));
    }
    // Lets the first drawing of the shown window finish before counting starts, or it would be
    // taken for a redraw by the quit.
    QCoreApplication::processEvents();
    PaintCounter counter;
    canvas.installEventFilter(&counter);

    fixture.controller.quit();
    fixture.loop.runUntilIdle();
    QCoreApplication::processEvents();
    EXPECT_EQ(fixture.terminations, 1);
    EXPECT_EQ(canvas.textEditor(), nullptr);
    EXPECT_EQ(shown->annotations().front().text, editing ? "after" : "before");
    // A redraw at the quit only holds up the save it waits behind.
    if (!editing) {
      // Checked only when nothing was being edited, because ending an edit changes what the canvas
      // shows and may rightly redraw it.
      EXPECT_EQ(counter.paints, 0);
    }
    canvas.removeEventFilter(&counter);
  }
}

TEST(QuitCoordination, AnEditorShowsARevisionOnlyOfItsOwnDocument) {
  QuitFixture fixture;
  const auto shown = test::picture(Qt::green);
  fixture.controller.openEditor(shown);
  const EditorWindowController& editor = *fixture.controller.editor();
  EXPECT_TRUE(AppController::editorShowsRevision(editor, shown->id(), shown->revision()));
  EXPECT_FALSE(AppController::editorShowsRevision(editor, shown->id(), shown->revision() + 1));
  // A new document with another identifier is asked about with the matching revision number: the
  // number alone must not be enough.
  EXPECT_FALSE(AppController::editorShowsRevision(editor, test::picture(Qt::green)->id(),
                                                  shown->revision()));
  // Closing the last window is not a quit; the application stays.
  EXPECT_FALSE(AppController::applicationShouldTerminateAfterLastWindowClosed());
}

// Work that starts while the preparation waits for its saves makes what it
// saved stale: the pass runs again, or the preparation ends.
TEST(QuitCoordination, WorkDuringTheFlushRepeatsThePassOrEndsThePreparation) {
  // The expected contents tell the passes apart. The document starts with one annotation, so a
  // stroke made during the first save is on disk as 2 only if a second pass ran. Where the
  // preparation ends instead, the first pass's file remains, with 1.
  const struct {
    const char* name;
    std::function<void(QuitFixture&, CaptureDocument&)> change;
    std::optional<QString> message;
    std::size_t savedAnnotations;
    std::optional<QString> savedName;
  } rows[] = {
      {"nothing", [](QuitFixture&, CaptureDocument&) {}, std::nullopt, 1, std::nullopt},
      {"a stroke", [](QuitFixture& f, CaptureDocument& document) { f.annotate(document); },
       std::nullopt, 2, std::nullopt},
      {"a new name",
       [](QuitFixture&, CaptureDocument& document) {
         document.setDisplayName(QStringLiteral("Renamed"));
       },
       std::nullopt, 1, QStringLiteral("Renamed")},
      {"a capture",
       [](QuitFixture& f, CaptureDocument&) {
         f.controller.automationWorkspace().native->beginCapture();
       },
       finishCapture, 1, std::nullopt},
      {"an assistant request",
       [](QuitFixture& f, CaptureDocument&) { f.controller.assistantActivityCount = 1; },
       waitForAssistant, 1, std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    QuitFixture fixture;
    const auto shown = test::picture(Qt::white, {120, 80});
    fixture.annotate(*shown);
    fixture.controller.openEditor(shown);
    bool changed = false;
    // Runs during the first encoding only, as the fixture uses the hook up. The second pass is
    // undisturbed and can settle.
    fixture.duringEncoding = [&] {
      changed = true;
      row.change(fixture, *shown);
    };

    EXPECT_EQ(fixture.prepare(0, false), row.message);
    EXPECT_TRUE(changed);
    // Preparing only answers the question; ending the application is left to the caller.
    EXPECT_EQ(fixture.terminations, 0);
    EXPECT_EQ(fixture.controller.editor(), fixture.controller.editorOf(*shown))
        << "the editor stays open";
    // Only a second pass wrote what the change left.
    const std::optional<LastCaptureArchive> saved = fixture.savedLastCapture();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->annotations.size(), row.savedAnnotations);
    EXPECT_EQ(saved->displayName, row.savedName);
    // The capture row began a capture that nothing else ends, so it is ended here before the
    // fixture goes away.
    if (fixture.controller.capturing()) {
      fixture.controller.automationWorkspace().native->endCapture();
    }
  }
}

TEST(QuitCoordination, TextEditingBegunDuringTheFlushIsEndedAndSavedByAnotherPass) {
  QuitFixture fixture;
  const auto shown = test::picture(Qt::white, {400, 300});
  Annotation note = fixture.settings.defaultAnnotation(Tool::text, 40, 40);
  note.end = {300, 120};
  note.text = QStringLiteral("before");
  shown->addAnnotation(note);
  fixture.controller.openEditor(shown);
  AnnotationCanvas& canvas = fixture.controller.editor()->canvas();
  fixture.controller.editor()->window()->show();
  // The first pass has already dealt with open edits when this runs, so only another pass can end
  // this one and save its text.
  fixture.duringEncoding = [&] {
    canvas.beginTextEditing(shown->annotations().front(), true);
    canvas.textEditor()->setString(QStringLiteral("after"));
  };

  EXPECT_EQ(fixture.prepare(0, false), std::nullopt);
  EXPECT_EQ(canvas.textEditor(), nullptr) << "the editing ended";
  const std::optional<LastCaptureArchive> saved = fixture.savedLastCapture();
  ASSERT_TRUE(saved);
  // Still one annotation: the edit replaces the text of the existing one and does not add a
  // second.
  ASSERT_EQ(saved->annotations.size(), 1u);
  EXPECT_EQ(saved->annotations.front().text, "after");
}

TEST(QuitCoordination, AStrokeInEachOfThreePassesEndsThePreparationWithTheEditorsOpen) {
  for (const int strokes : {1, 2, 3}) {
    SCOPED_TRACE(strokes);
    QuitFixture fixture;
    const auto retained = test::picture(Qt::red);
    const auto shown = test::picture(Qt::white, {120, 80});
    fixture.run(fixture.controller.presentDocument(retained));
    fixture.run(fixture.controller.presentDocument(shown));
    // Waits for the write caused by presenting the documents, so that the preparation does not
    // start with an older save still on its way.
    fixture.run([&]() -> Task<> { co_await fixture.store->flush(); }());
    // One stroke in each pass, while its editors are saved: the first record
    // written after the last capture was written anew.
    ino_t strokedAfter = 0;
    int made = 0;
    fixture.afterEachRecord = [&] {
      const ino_t written = fixture.lastCaptureWrite();
      // The second record of a pass sees the same inode as the first and adds nothing, which keeps
      // it to one stroke for each pass. A missing file gives 0, equal to the starting value, so no
      // stroke is made then either.
      if (written == strokedAfter || made == strokes) return;
      strokedAfter = written;
      ++made;
      fixture.annotate(*shown);
    };

    // One or two strokes leave a later pass that finds nothing new, and the preparation succeeds.
    // The third stroke makes the third pass stale as well, and there the preparation gives up
    // instead of going round without end.
    EXPECT_EQ(fixture.prepare(0, false),
              strokes == 3 ? std::optional<QString>(finishEditing) : std::nullopt);
    EXPECT_EQ(made, strokes);
    EXPECT_EQ(fixture.controller.openEditorCount(), 2u);
    EXPECT_EQ(fixture.controller.editorOf(*shown), fixture.controller.editor());
    // Holds for the refused case too: after three strokes the file has three annotations, so
    // giving up loses none of the user's work.
    EXPECT_EQ(fixture.savedLastCapture()->annotations.size(), shown->annotations().size());
  }
}

TEST(QuitCoordination, EveryOpenEditorsEditsEndBeforeTheSave) {
  QuitFixture fixture;
  const auto retained = test::picture(Qt::white, {400, 300});
  const auto current = test::picture(Qt::gray, {400, 300});
  fixture.run(fixture.controller.presentDocument(retained));
  fixture.run(fixture.controller.presentDocument(current));
  EditorWindowController& background = *fixture.controller.retainedEditor(retained->id());
  // A watermark slider held in the background editor, a style slider in the current one.
  background.beginWatermarkStyleTracking();
  fixture.controller.editor()->styleTrackingChanged(true);
  // Without these two checks the test could pass with no slider held at all.
  ASSERT_TRUE(background.isBusy());
  ASSERT_TRUE(fixture.controller.editor()->isBusy());

  // A held slider makes an editor busy just as an export does, but it is no reason to refuse: the
  // preparation ends the drag itself and goes on.
  EXPECT_EQ(fixture.prepare(0, false), std::nullopt);
  EXPECT_FALSE(background.watermarkStyleTracking());
  EXPECT_FALSE(fixture.controller.editor()->styleUndoOpen());
  // Level 0 means no undo group is still open, so the finished drag is closed off in each
  // document's history before it is saved.
  EXPECT_EQ(retained->undo().groupingLevel(), 0);
  EXPECT_EQ(current->undo().groupingLevel(), 0);
}

// The real workspace of the controller, with every grant, and a test
// installation whose launch-stopped flag the quit sets.
struct AssistantQuitFixture : QuitFixture {
  test::FakeInstallation installation =
      test::FakeInstallation::create(test::makeTemporaryFolder("quit-installation"));
  std::shared_ptr<MemoryLaunchStoppedStore> flags = std::make_shared<MemoryLaunchStoppedStore>();
  // A reference into the controller, which belongs to the base class and so is built before this
  // member and destroyed after it.
  AutomationWorkspace& automation = controller.automationWorkspace();
  // Whether the request was stored when the application was asked to end.
  std::vector<bool> terminationRequests;

  AssistantQuitFixture() {
    controller.installationBundle = installation.app;
    controller.launchStoppedStore = flags;
    // Wraps the original hook: it first notes whether the request is stored, then asks as before.
    // The order matters, because the termination handler takes the request away.
    controller.terminateApplication = [this, ask = controller.terminateApplication] {
      terminationRequests.push_back(controller.automationQuitRequest.has_value());
      ask();
    };
    automation.configure(AutomationAccess{true, true, true, true, true, true, true, true},
                         std::nullopt);
    run(automation.restoreFromJournal());
  }

  AutomationResponse call(AutomationValue::Object arguments) {
    std::optional<AutomationResponse> answer;
    // Runs the request through the workspace's own entry point. One still waiting when the loop
    // goes idle is answered here with "unanswered", so a test does not hang.
    startTask([&]() -> Task<> {
      answer = co_await automation.handle(
          AutomationRequest(Uuid(), "perform_native_action", AutomationValue(std::move(arguments))),
          {});
    });
    loop.runUntilIdle();
    return answer.value_or(AutomationResponse("unanswered"));
  }
  AutomationResponse quit(const std::string& key) {
    // Sends the version current at this moment, so the request matches the state it is checked
    // against. The key is also the name under which the receipt is looked up later.
    return call({{"action", "quit_application"},
                 {"confirm", true},
                 {"idempotency_key", key},
                 {"expected_app_state_version", automation.appStateVersion()}});
  }
  bool launchStopped() {
    return AutomationInstallation::make(installation.app)->launchStopped(*flags);
  }
  // The quit's receipt as the assistant reads it.
  std::string status(const std::string& key, const char* member = "status") {
    // Gives an empty string when the member is absent or is not a string. The key must belong to a
    // quit that was asked for before.
    const AutomationValue* value = automation.receipts.at(key).result[member];
    return value && value->string() ? *value->string() : "";
  }

  // prepareApplicationQuit as the workspace calls it; "" when it succeeded.
  std::string prepareForAssistant(const std::function<void()>& check) {
    // Expects every refusal to have the same form: busy, nothing committed and not worth retrying
    // as it stands. A check that throws a different code needs a call of its own, as in the next
    // test but one.
    try {
      run(automation.prepareApplicationQuit(check));
    } catch (const AutomationFailure& failure) {
      EXPECT_EQ(failure.code, "DOCUMENT_BUSY");
      EXPECT_FALSE(failure.committed);
      EXPECT_FALSE(failure.retryable);
      return failure.message;
    }
    return "";
  }
};

TEST(QuitCoordination, AnAssistantsPreparationAllowsOnlyItsOwnRequestAndNoOpenDialog) {
  // The number of checks shows how far the preparation got. With 0 it was refused before the first
  // check, with 1 it passed that check and was then stopped by the second request, and with 2 it
  // went through to the end.
  const struct {
    const char* name;
    std::function<void(AssistantQuitFixture&)> arrange;
    std::string failure;
    int checks;
  } rows[] = {
      {"its own request", [](AssistantQuitFixture& f) { f.controller.assistantActivityCount = 1; },
       "", 2},
      {"two requests", [](AssistantQuitFixture& f) { f.controller.assistantActivityCount = 2; },
       waitForAssistant.toStdString(), 1},
      {"a busy editor", [](AssistantQuitFixture& f) { f.controller.editor()->setExporting(true); },
       nativeWorkOpen, 0},
      {"a modal alert",
       [](AssistantQuitFixture&) {
         // Created on the heap and left open after the arrangement returns; it deletes itself when
         // the row closes it.
         auto* alert = new QMessageBox(QMessageBox::Warning, QStringLiteral("Alert"),
                                       QStringLiteral("Something happened."));
         alert->setAttribute(Qt::WA_DeleteOnClose);
         alert->setWindowModality(Qt::ApplicationModal);
         alert->show();
       },
       nativeWorkOpen, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    AssistantQuitFixture fixture;
    const auto shown = test::picture(Qt::green);
    fixture.controller.openEditor(shown);
    fixture.annotate(*shown);
    row.arrange(fixture);
    int checks = 0;
    EXPECT_EQ(fixture.prepareForAssistant([&] { ++checks; }), row.failure);
    EXPECT_EQ(checks, row.checks);
    const std::optional<LastCaptureArchive> saved = fixture.savedLastCapture();
    EXPECT_EQ(saved.has_value(), row.failure.empty()) << "saved only when it may quit";
    // The alert does not belong to the fixture, so it would stay up and block the following rows
    // if it were not closed here.
    if (QWidget* alert = QApplication::activeModalWidget()) alert->close();
    QCoreApplication::processEvents();
    if (fixture.controller.editor()) fixture.controller.editor()->setExporting(false);
  }
}

TEST(QuitCoordination, AFailedCheckEndsTheAssistantsPreparationUnchanged) {
  AssistantQuitFixture fixture;
  fixture.controller.openEditor(test::picture(Qt::green));
  // Thrown by the caller's check. It has to come out with its own code and message, not turned
  // into the busy failure that the preparation uses for its own refusals.
  const AutomationFailure conflict("REVISION_CONFLICT", "Changed.", Committed::no, Retryable::no);
  try {
    fixture.run(fixture.automation.prepareApplicationQuit([&] { throw conflict; }));
    ADD_FAILURE() << "the preparation went on";
  } catch (const AutomationFailure& failure) {
    EXPECT_EQ(failure.code, "REVISION_CONFLICT");
    EXPECT_EQ(failure.message, "Changed.");
  }
  EXPECT_EQ(fixture.recordsWritten, 0) << "nothing was saved";
}

TEST(QuitCoordination, AnAssistantsQuitSavesConfirmsAndEndsTheApplication) {
  AssistantQuitFixture fixture;
  fixture.run(fixture.controller.presentDocument(test::picture(Qt::red)));
  fixture.run(fixture.controller.presentDocument(test::picture(Qt::green)));
  // Presenting the two documents already writes records, so the later counts are measured from
  // here.
  const int presented = fixture.recordsWritten;
  const AutomationResponse answer = fixture.quit("quit-1");
  ASSERT_FALSE(answer.error) << answer.error->code << " " << answer.error->message;
  ASSERT_TRUE(answer.result && (*answer.result)["status"]);
  EXPECT_EQ(*(*answer.result)["status"]->string(), "quit_requested");
  EXPECT_TRUE(fixture.automation.quitPending);
  const int saved = fixture.recordsWritten;
  EXPECT_EQ(saved, presented + 2) << "both editors saved before the answer";

  // The request to end comes 200 ms after the answer. At 199 ms nothing may have happened yet, and
  // one more millisecond brings it.
  fixture.loop.advance(std::chrono::milliseconds(199));
  EXPECT_TRUE(fixture.terminationRequests.empty()) << "the answer goes out first";
  fixture.loop.advance(std::chrono::milliseconds(1));
  EXPECT_EQ(fixture.terminationRequests, std::vector<bool>{true})
      << "asked with the request stored";
  // Each of the two saves writes both editors, so the total is the count after presenting plus 4.
  // The second save catches what may have changed during the wait.
  EXPECT_EQ(fixture.recordsWritten, saved + 2) << "and saved again before that";
  EXPECT_EQ(fixture.terminations, 1) << "the termination handler let it end";
  EXPECT_FALSE(fixture.controller.automationQuitRequest) << "the handler took the request";
  EXPECT_TRUE(fixture.launchStopped());
  EXPECT_EQ(fixture.launchStoppedCleared, 0);
  EXPECT_EQ(fixture.status("quit-1"), "quit_requested");
}

TEST(QuitCoordination, AnAssistantsQuitIsCancelledByAnyChangeBeforeItEnds) {
  // A row changes something at one of two moments: after the answer but before the wait is over,
  // or in the middle of the second save. An empty function means that the moment is left alone.
  const struct {
    const char* name;
    // Before the short wait, and while the quit's own pass saves.
    std::function<void(AssistantQuitFixture&, CaptureDocument&)> before, whileSaving;
    // The reason must reach the receipt. In the assistant-request row a single request is already
    // too many: the quit's own has been answered by then, so none is allowed any more.
    std::string reason;
  } rows[] = {
      {"cancelled by the workspace",
       [](AssistantQuitFixture& f, CaptureDocument&) {
         f.run(f.automation.cancelPendingQuit("quit", "Stopped by the assistant."));
       },
       nullptr, "Stopped by the assistant."},
      {"a stroke before the wait ended",
       [](AssistantQuitFixture& f, CaptureDocument& document) { f.annotate(document); }, nullptr,
       "Native state or access changed before quit."},
      {"an assistant request",
       [](AssistantQuitFixture& f, CaptureDocument&) { f.controller.assistantActivityCount = 1; },
       nullptr, waitForAssistant.toStdString()},
      {"preferences changed while saving", nullptr,
       [](AssistantQuitFixture& f, CaptureDocument&) {
         // Switches the setting to its opposite, so it is a real change whatever the default.
         // Preferences are part of the state that the quit compares.
         f.settings.setAnnotationSnapping(!f.settings.annotationSnapping());
       },
       "Native state changed while saving."},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    AssistantQuitFixture fixture;
    // Two editors, so that each pass writes retained-editor records.
    fixture.run(fixture.controller.presentDocument(test::picture(Qt::red)));
    const auto shown = test::picture(Qt::green);
    fixture.run(fixture.controller.presentDocument(shown));
    const AutomationResponse answer = fixture.quit("quit");
    ASSERT_FALSE(answer.error) << answer.error->code << " " << answer.error->message;
    if (row.before) row.before(fixture, *shown);
    // Taken after the early change, so records that change may cause are not mistaken for the
    // quit's second save.
    const int saved = fixture.recordsWritten;
    // Runs at the first record of the second save, with the other editor's record still to come.
    if (row.whileSaving) fixture.duringSave = [&] { row.whileSaving(fixture, *shown); };
    fixture.loop.advance(std::chrono::milliseconds(200));

    EXPECT_TRUE(fixture.terminationRequests.empty());
    EXPECT_EQ(fixture.terminations, 0);
    EXPECT_FALSE(fixture.controller.automationQuitRequest);
    EXPECT_FALSE(fixture.launchStopped());
    EXPECT_FALSE(fixture.automation.quitPending);
    EXPECT_EQ(fixture.status("quit"), "quit_cancelled");
    EXPECT_EQ(fixture.status("quit", "reason"), row.reason);
    EXPECT_EQ(fixture.controller.editorOf(*shown), fixture.controller.editor());
    // Only a quit that got past its first confirmation saves again.
    EXPECT_EQ(fixture.recordsWritten > saved, row.whileSaving != nullptr);
  }
}

TEST(QuitCoordination, TheLifecycleStateListsDocumentsByIdentifierAndFollowsEveryRevision) {
  AssistantQuitFixture fixture;
  std::vector<std::shared_ptr<CaptureDocument>> documents;
  for (const QColor color : {Qt::red, Qt::green, Qt::blue})
    documents.push_back(test::picture(color));
  // Sorted from the highest identifier to the lowest, the reverse of the order the state must list
  // them in.
  std::sort(documents.begin(), documents.end(), [](const auto& left, const auto& right) {
    return left->id().string() > right->id().string();
  });
  // Presented last to first, so that neither the editor order nor the current
  // editor follows the identifiers.
  for (const auto& document : documents) fixture.run(fixture.controller.presentDocument(document));
  // Tracks the middle document, so the last capture is neither the first nor the last in the list
  // and cannot match by luck.
  fixture.store->track(documents[1]);
  fixture.controller.editorOf(*documents[0])->setExporting(true);

  // Builds the expected state by hand, walking the documents backwards to get rising identifiers.
  // The last capture is written as identifier, colon and revision, so a document at revision 3
  // ends in ":3". One exporting editor is enough to make the whole state busy.
  const auto expected = [&] {
    AutomationValue::Array listed;
    for (auto document = documents.rbegin(); document != documents.rend(); ++document) {
      listed.emplace_back(
          AutomationValue::Object{{"id", (*document)->id().string()},
                                  {"revision", (*document)->revision()},
                                  {"busy", fixture.controller.editorOf(**document)->isBusy()}});
    }
    return AutomationValue(AutomationValue::Object{
        {"documents", std::move(listed)},
        {"last_capture",
         documents[1]->id().string() + ":" + std::to_string(documents[1]->revision())},
        {"busy", true},
        {"preferences", fixture.automation.native->preferencesVersion()}});
  };
  EXPECT_EQ(fixture.automation.appLifecycleState(), expected());
  fixture.controller.editorOf(*documents[0])->setExporting(false);

  // Starts with the present version; one stroke on each of the three documents must add one new
  // version each, which gives 4. Strokes on background documents count as much as those on the
  // current one.
  std::set<std::string> versions{fixture.automation.appStateVersion()};
  for (const auto& document : documents) {
    fixture.annotate(*document);
    EXPECT_EQ(fixture.automation.appLifecycleState()["documents"]->array()->size(), 3u);
    versions.insert(fixture.automation.appStateVersion());
  }
  EXPECT_EQ(versions.size(), 4u) << "every revision changes the version";

  // Another current editor lists the same documents in the same order.
  const AutomationValue listed = *fixture.automation.appLifecycleState()["documents"];
  fixture.run(fixture.controller.presentDocument(documents[2]));
  ASSERT_EQ(&fixture.controller.editor()->captureDocument(), documents[2].get());
  EXPECT_EQ(*fixture.automation.appLifecycleState()["documents"], listed);
}

TEST(QuitCoordination, TheQuitHooksFallBackOnceTheControllerIsGone) {
  TestLoop loop;
  test::DeferredDeletions deferredDeletions;
  UserDefaults defaults{"quit-gone-test"};
  AppSettings settings{defaults};
  auto controller = std::make_unique<AppController>(
      &settings, nullptr, std::make_unique<test::NullHotKeyService>(),
      std::make_shared<AutomationJournal>(test::makeTemporaryFolder("quit-gone")));
  AutomationWorkspace& workspace = controller->automationWorkspace();
  // Copies of both hooks are taken, because the workspace they come from goes away with the
  // controller and the reference to it must not be used after the reset.
  const auto lifecycle = workspace.appLifecycleState;
  const auto prepare = workspace.prepareApplicationQuit;
  // Shows that the hook gives a real state while the controller lives, so the null below can only
  // come from its absence.
  EXPECT_FALSE(lifecycle().isNull());
  controller.reset();

  EXPECT_TRUE(lifecycle().isNull());
  int checks = 0;
  try {
    // Without a controller the preparation must fail like one that finds open native work, and
    // before it runs the caller's check. Returning normally would tell the workspace that
    // everything had been saved.
    test::runToEnd(loop, prepare([&] { ++checks; }));
    ADD_FAILURE() << "prepared without an application";
  } catch (const AutomationFailure& failure) {
    EXPECT_EQ(failure.code, "DOCUMENT_BUSY");
    EXPECT_EQ(failure.message, nativeWorkOpen);
  }
  EXPECT_EQ(checks, 0);
}

}  // namespace
}  // namespace quillmark
