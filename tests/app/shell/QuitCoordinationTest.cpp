#include "ShellTestSupport.h"
#include "app/automation/workspace/AutomationJournal.h"
#include "app/canvas/AnnotationCanvas.h"
#include "app/canvas/AnnotationTextView.h"
#include "app/editor/EditorWindow.h"
#include "app/editor/EditorWindowController.h"
#include "app/model/CaptureDocument.h"
#include "app/model/ImageRef.h"
#include "app/model/LastCaptureStore.h"
#include "app/model/Tool.h"
#include "app/settings/AppSettings.h"
#include "app/shell/AppController.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/tasks/TestLoop.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>

#include <exception>

namespace quillmark {
namespace {

class FakeWorkspace : public QuitWorkspace {
 public:
  bool authorizes = true;
  std::vector<QString> authorized;
  std::vector<std::pair<QString, QString>> cancelled;

  bool authorizeQuit(const QString& key) override {
    authorized.push_back(key);
    return authorizes;
  }
  Task<> cancelPendingQuit(QString key, QString reason) override {
    cancelled.emplace_back(std::move(key), std::move(reason));
    co_return;
  }
};

struct QuitFixture {
  TestLoop loop;
  std::filesystem::path folder = test::makeTemporaryFolder("quit") / "RetainedEditors";
  std::shared_ptr<AutomationJournal> journal = std::make_shared<AutomationJournal>(folder);
  UserDefaults defaults{"quit-test-" + std::to_string(reinterpret_cast<std::uintptr_t>(this))};
  AppSettings settings{defaults};
  bool saveFails = false;
  std::shared_ptr<LastCaptureStore> store =
      LastCaptureStore::make(test::makeTemporaryFolder("quit-last") / "LastCapture",
                             [this](const QImage&) -> Expected<QByteArray, std::string> {
                               if (saveFails) return unexpected(std::string("disk full"));
                               return QByteArray("png");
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
    controller.termination().terminate = [this] { ++terminations; };
    controller.clearLaunchStopped = [this] { ++launchStoppedCleared; };
    controller.updateAborted = [this] { ++updatesAborted; };
    controller.hasModalWindow = [this] { return modal; };
    controller.presentQuitFailure = [this](const QString& message) {
      alerts.emplace_back(message, controller.termination().awaitingReply());
    };
  }

  void run(Task<> task) { test::runToEnd(loop, std::move(task)); }

  // What the workspace's quit hook does once it has saved.
  void assistantQuit() {
    controller.automationQuitRequest = AutomationQuitRequest{QStringLiteral("quit-key"), workspace};
    controller.terminateApplication();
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
  EXPECT_EQ(fixture.launchStoppedCleared, 0);
}

TEST(QuitCoordination, AUserQuitSavesTheRetainedEditorsAndTheLastCapture) {
  QuitFixture fixture;
  const auto first = test::picture(Qt::red);
  const auto second = test::picture(Qt::blue);
  fixture.run(fixture.controller.presentDocument(first));
  fixture.run(fixture.controller.presentDocument(second));
  for (const auto& entry : std::filesystem::directory_iterator(fixture.folder)) {
    std::filesystem::remove(entry.path());
  }
  fixture.store->track(nullptr);

  fixture.controller.quit();
  fixture.loop.runUntilIdle();
  EXPECT_EQ(fixture.terminations, 1);
  EXPECT_EQ(test::documentRecordCount(fixture.folder), 2u)
      << "the retained and the current document";
  EXPECT_EQ(fixture.store->trackedDocument(), second);
}

struct RefusalCase {
  const char* name;
  std::function<void(QuitFixture&)> arrange;
  QString message;
};

TEST(QuitCoordination, ARefusedUserQuitRepliesFalseThenShowsWhy) {
  const RefusalCase cases[] = {
      {"export", [](QuitFixture& f) { f.controller.editor()->setExporting(true); },
       QStringLiteral("Finish the current capture, import, or export before quitting or "
                      "restarting Quillmark.")},
      {"file import", [](QuitFixture& f) { test::startFileImport(f.controller); },
       QStringLiteral("Finish the current capture, import, or export before quitting or "
                      "restarting Quillmark.")},
      {"assistant work", [](QuitFixture& f) { f.controller.assistantActivityCount = 1; },
       QStringLiteral("Wait for assistant work to finish before quitting or restarting "
                      "Quillmark.")},
      {"save error", [](QuitFixture& f) { f.saveFails = true; },
       QStringLiteral("Quillmark could not save the current image and undo history. Your "
                      "editor stayed open.\n\nPNG encoding failed: disk full")},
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
  fixture.controller.editor()->setExporting(false);
  fixture.controller.quit();
  fixture.loop.runUntilIdle();
  EXPECT_EQ(fixture.terminations, 1);
}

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
    EXPECT_EQ(fixture.terminations, item.ends ? 1 : 0);
    EXPECT_FALSE(fixture.controller.automationQuitRequest.has_value()) << "the request is used up";
    fixture.loop.runUntilIdle();
    EXPECT_EQ(fixture.workspace->authorized, std::vector<QString>{QStringLiteral("quit-key")});
    if (item.ends) {
      EXPECT_TRUE(fixture.workspace->cancelled.empty());
      EXPECT_EQ(fixture.launchStoppedCleared, 0);
    } else {
      ASSERT_EQ(fixture.workspace->cancelled.size(), 1u);
      EXPECT_EQ(fixture.workspace->cancelled[0].first, QStringLiteral("quit-key"));
      EXPECT_EQ(fixture.workspace->cancelled[0].second,
                QStringLiteral("Native work or access changed before termination."));
      EXPECT_EQ(fixture.launchStoppedCleared, 1);
    }
    EXPECT_TRUE(fixture.alerts.empty()) << "nothing is shown to the user";
  }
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
  EXPECT_EQ(fixture.workspace->authorized.size(), 1u);
}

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
      canvas.textEditor()->setString(QStringLiteral("after"));
    }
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
    if (!editing) EXPECT_EQ(counter.paints, 0);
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
  EXPECT_FALSE(AppController::editorShowsRevision(editor, test::picture(Qt::green)->id(),
                                                  shown->revision()));
  EXPECT_FALSE(AppController::applicationShouldTerminateAfterLastWindowClosed());
}

}  // namespace
}  // namespace quillmark
