/*
 * Runs the controller and its assistant workspace together through WiringFixture and checks the
 * rules between them: which documents are listed, when a request is refused as busy, and what a
 * cancelled request leaves untouched. Presenting a document first saves the open editors, and many
 * tests stop the loop at that wait to begin a capture or cancel. stepUntilSaving finds that point
 * and runUntilIdle then lets the request finish. Failures arrive as AutomationFailure codes, or as
 * CancellationError when a hook is called directly.
 */
#include "ShellTestSupport.h"
#include "WiringFixture.h"
#include "app/automation/native/AutomationNative.h"
#include "app/automation/workspace/AutomationAccess.h"
#include "app/automation/workspace/AutomationJournal.h"
#include "app/automation/workspace/AutomationWorkspace.h"
#include "app/editor/EditorWindow.h"
#include "app/editor/EditorWindowController.h"
#include "app/editor/output/ScreenshotFolderAccess.h"
#include "app/model/CaptureDocument.h"
#include "app/model/CaptureUndoManager.h"
#include "app/model/ImageRef.h"
#include "app/model/LastCaptureStore.h"
#include "app/settings/AppSettings.h"
#include "app/shell/AppController.h"
#include "app/updates/AppUpdates.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/files/FileError.h"
#include "platform/tasks/CancellationError.h"
#include "platform/tasks/CancellationSource.h"
#include "platform/tasks/TestLoop.h"
#include "shared/automation/AutomationContract.h"
#include "shared/automation/AutomationFailure.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QImage>
#include <QMimeData>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <set>

namespace quillmark {
namespace {

using test::WiringFixture;

// What the desktop clipboard holds; nothing before anyone wrote to it.
QStringList clipboardFormats() {
  // Qt may return no data object at all, which is treated as an empty list.
  const QMimeData* contents = QApplication::clipboard()->mimeData();
  return contents ? contents->formats() : QStringList();
}

// A multiset keeps repeats, so a document listed twice makes the comparison fail where a plain set
// would hide it.
std::multiset<Uuid> ids(const std::vector<std::shared_ptr<CaptureDocument>>& documents) {
  std::multiset<Uuid> found;
  for (const auto& document : documents) found.insert(document->id());
  return found;
}

TEST(WorkspaceWiring, EachNativeDocumentIsListedOnceAsItsEditorHoldsIt) {
  WiringFixture fixture;
  auto& controller = *fixture.controller;
  const auto retained = test::picture(Qt::red), current = test::picture(Qt::blue);
  // Presenting the second document leaves the first in a retained editor, so both have one.
  fixture.run(controller.presentDocument(retained));
  fixture.run(controller.presentDocument(current));
  // The retained one is also the tracked last capture's id.
  fixture.store->track(retained);
  // A recovered document under the current editor's id, as another object.
  auto twin = CaptureDocument::fromArchive(current->archive(), current->image());
  // The map is keyed by the id's text, so the twin and the editor's document compete for the same
  // id.
  controller.recoveredDocuments()[QString::fromStdString(current->id().string())] = twin;
  const auto recovered = test::picture(Qt::green);
  controller.recoveredDocuments()[QString::fromStdString(recovered->id().string())] = recovered;

  const auto listed = fixture.native.documents();
  // Four sources name documents here, the editors, the tracked capture and the two recovered
  // entries, yet three ids come out.
  EXPECT_EQ(ids(listed), (std::multiset<Uuid>{retained->id(), current->id(), recovered->id()}));
  EXPECT_NE(std::find(listed.begin(), listed.end(), current), listed.end())
      << "the editor's document wins over the recovered one under its id";
  EXPECT_TRUE(fixture.workspace.isPresented(*current));
  // Presentation is decided by the object, not the id: the twin has the presented id and still
  // does not count.
  EXPECT_FALSE(fixture.workspace.isPresented(*twin));
  EXPECT_FALSE(fixture.workspace.isPresented(*recovered));
  EXPECT_EQ(fixture.native.currentDocumentID(), current->id());
  EXPECT_EQ(fixture.native.lastCaptureDocumentID(), retained->id());
}

TEST(WorkspaceWiring, AnAssistantCaptureIsRefusedWhileBusyAndMakesTheShellBusy) {
  WiringFixture fixture;
  auto& controller = *fixture.controller;
  const auto exported = test::picture(Qt::red), other = test::picture(Qt::blue);
  fixture.run(controller.presentDocument(exported));
  fixture.run(controller.presentDocument(other));

  // An export in a retained editor refuses the capture and changes nothing.
  controller.retainedEditor(exported->id())->setExporting(true);
  // The exporting editor is not the current one, so the refusal must look at retained editors as
  // well.
  EXPECT_EQ(fixture.beginCaptureFailure(), "DOCUMENT_BUSY");
  EXPECT_FALSE(controller.capturing());
  controller.retainedEditor(exported->id())->setExporting(false);

  // The empty code means success, and it also shows that the refused attempt left no capture
  // behind.
  EXPECT_EQ(fixture.beginCaptureFailure(), "");
  EXPECT_TRUE(controller.capturing());
  EXPECT_EQ(fixture.beginCaptureFailure(), "DOCUMENT_BUSY") << "one capture at a time";
  // The running capture blocks presentation too, even of a document that already has an editor.
  EXPECT_EQ(fixture.failureOf(fixture.workspace.present(exported, {})), "DOCUMENT_BUSY");
  EXPECT_EQ(&controller.editor()->captureDocument(), other.get());
  // Ending the capture lifts the refusal, and the same request now succeeds.
  fixture.native.endCapture();
  EXPECT_FALSE(controller.capturing());
  EXPECT_EQ(fixture.failureOf(fixture.workspace.present(exported, {})), "");
  EXPECT_EQ(&controller.editor()->captureDocument(), exported.get());
}

TEST(WorkspaceWiring, AnImportInProgressRefusesCaptureAndPresentation) {
  WiringFixture fixture;
  auto& controller = *fixture.controller;
  test::startFileImport(controller);
  // Makes sure the import is still under way, or the refusals below would have nothing to refuse
  // for.
  ASSERT_TRUE(controller.isImportingFiles());
  EXPECT_EQ(fixture.beginCaptureFailure(), "DOCUMENT_BUSY");
  EXPECT_EQ(fixture.failureOf(fixture.workspace.present(test::picture(), {})), "DOCUMENT_BUSY");
}

TEST(WorkspaceWiring, ACaptureThatStartsWhileTheEditorsAreSavedFailsThePresentation) {
  WiringFixture fixture;
  auto& controller = *fixture.controller;
  const auto first = test::picture(Qt::red), second = test::picture(Qt::blue);
  fixture.run(controller.presentDocument(first));

  // A third state beside success and a code, so the test can tell a waiting task from one that has
  // ended.
  std::string failure = "unfinished";
  startTask([&]() -> Task<> {
    try {
      // A named token instead of a temporary inside the co_await.
      const CancellationToken none;
      co_await fixture.workspace.present(second, none);
      failure = "";
    } catch (const AutomationFailure& error) {
      failure = error.code;
    }
  });
  // The presentation waits on the save; the capture begins meanwhile.
  ASSERT_TRUE(fixture.stepUntilSaving());
  // Still unfinished: the request passed its first checks and is now waiting, so the capture below
  // falls in the middle.
  ASSERT_EQ(failure, "unfinished");
  fixture.native.beginCapture();
  fixture.loop.runUntilIdle();
  // The busy check must therefore be made again after the save; a check at the start alone would
  // let the presentation through.
  EXPECT_EQ(failure, "DOCUMENT_BUSY");
  EXPECT_EQ(&controller.editor()->captureDocument(), first.get());
  // The second document got no editor, not even a retained one.
  EXPECT_EQ(controller.openEditorCount(), 1u);
  fixture.native.endCapture();
}

// Every presentation hook waits while the editors are saved; a request
// cancelled meanwhile stops right after the save, before any editor changes.
TEST(WorkspaceWiring, AHookCancelledWhileTheEditorsAreSavedShowsAndChangesNothing) {
  using Hook = std::function<Task<>(AutomationWorkspace&, std::shared_ptr<CaptureDocument>,
                                    std::function<void()>, CancellationToken)>;
  // Wraps hooks of different signatures in one type, so the same scenario runs over all of them.
  // Those that take no check leave that parameter unnamed.
  const std::vector<std::pair<std::string, Hook>> hooks = {
      {"present",
       [](AutomationWorkspace& workspace, std::shared_ptr<CaptureDocument> document,
          std::function<void()>,
          CancellationToken token) -> Task<> { co_await workspace.present(document, token); }},
      {"copyDocument",
       [](AutomationWorkspace& workspace, std::shared_ptr<CaptureDocument> document,
          std::function<void()> check, CancellationToken token) -> Task<> {
         co_await workspace.copyDocument(document, check, token);
       }},
      {"finishDocument",
       [](AutomationWorkspace& workspace, std::shared_ptr<CaptureDocument> document,
          std::function<void()> check, CancellationToken token) -> Task<> {
         co_await workspace.finishDocument(document, check, token);
       }},
      {"undo_document",
       [](AutomationWorkspace& workspace, std::shared_ptr<CaptureDocument> document,
          std::function<void()>, CancellationToken token) -> Task<> {
         // Kept in a named local so that no temporary string is made inside the co_await.
         const std::string action = "undo_document";
         co_await workspace.nativeAction(action, document, token);
       }},
      {"open_preview",
       [](AutomationWorkspace& workspace, std::shared_ptr<CaptureDocument> document,
          std::function<void()>, CancellationToken token) -> Task<> {
         const std::string action = "open_preview";
         co_await workspace.nativeAction(action, document, token);
       }},
  };
  for (const auto& [name, hook] : hooks) {
    SCOPED_TRACE(name);
    WiringFixture fixture;
    auto& controller = *fixture.controller;
    const auto first = test::picture(Qt::red), second = test::picture(Qt::blue);
    fixture.run(controller.presentDocument(first));
    int undone = 0;
    // Gives the second document something to undo, so an undo that slips through raises the count
    // and empties the stack.
    second->undo().registerUndo([&undone] { ++undone; });
    int checks = 0;
    const std::function<void()> check = [&checks] { ++checks; };

    const CancellationSource source;
    // Overwritten by whichever way the task ends, so it still reads unfinished while the hook
    // waits.
    std::string outcome = "unfinished";
    startTask([&]() -> Task<> {
      try {
        co_await hook(fixture.workspace, second, check, source.token());
        outcome = "finished";
      } catch (const CancellationError&) {
        // Cancellation is caught apart from other exceptions, whose message would show up in the
        // comparison below.
        outcome = "cancelled";
      } catch (const std::exception& error) {
        outcome = error.what();
      }
    });
    ASSERT_TRUE(fixture.stepUntilSaving()) << "the hook waits on the save";
    ASSERT_EQ(outcome, "unfinished");
    // Cancelled while the save is pending; the hook can notice only when it resumes.
    source.cancel();
    fixture.loop.runUntilIdle();
    EXPECT_EQ(outcome, "cancelled");
    ASSERT_TRUE(controller.editor());
    EXPECT_EQ(&controller.editor()->captureDocument(), first.get());
    EXPECT_EQ(controller.openEditorCount(), 1u);
    EXPECT_FALSE(fixture.workspace.isPresented(*second));
    // A second check would mean the hook went on past the save. Hooks without a check leave the
    // count at 0.
    EXPECT_LE(checks, 1) << "only the check before presenting ran";
    EXPECT_EQ(undone, 0);
    EXPECT_TRUE(second->undo().canUndo());
  }
}

// A native action whose request is already cancelled does nothing at all,
// whether or not it acts on a document.
TEST(WorkspaceWiring, ANativeActionOfACancelledRequestDoesNothing) {
  WiringFixture fixture;
  auto& controller = *fixture.controller;
  const auto shown = test::picture(Qt::red);
  fixture.run(controller.presentDocument(shown));
  EditorWindow* window = controller.editor()->window();
  ASSERT_TRUE(window && window->isVisible());
  const CancellationSource source;
  // Cancelled before the first action starts, so there is no moment at which one could begin its
  // work.
  source.cancel();
  for (const auto& [action, document] :
       std::vector<std::pair<std::string, std::shared_ptr<CaptureDocument>>>{
           {"hide_application", nullptr}, {"zoom_document", shown}, {"welcome", nullptr}}) {
    SCOPED_TRACE(action);
    // run passes the task's exception on to the caller, which is what the macro sees.
    EXPECT_THROW(fixture.run(fixture.workspace.nativeAction(action, document, source.token())),
                 CancellationError);
  }
  // The four checks answer to the three actions: a hidden window, a zoomed one, the hidden flag
  // and the welcome window.
  EXPECT_TRUE(window->isVisible());
  EXPECT_FALSE(window->isMaximized());
  EXPECT_FALSE(fixture.workspace.applicationHidden());
  EXPECT_FALSE(controller.welcomeWindow() && controller.welcomeWindow()->isVisible());
}

// The outcome the assistant hears: CANCELLED, and the editor that was current
// stays current with nothing moved, copied or zoomed.
TEST(WorkspaceWiring, ARequestCancelledWhilePresentingAnswersCancelledAndShowsNothing) {
  struct Case {
    std::string tool;
    AutomationValue::Object arguments;
  };
  const std::vector<Case> cases = {
      {"present_document", {}},
      {"perform_native_action", {{"action", "zoom_document"}}},
      {"export_document", {{"destination", "copy"}, {"idempotency_key", "cancelled-copy"}}},
      {"perform_native_action",
       {{"action", "reset_all_settings"},
        {"confirm", true},
        {"idempotency_key", "cancelled-reset"}}},
  };
  // A new fixture for each case, so an idempotency key or an open editor from one cannot affect
  // the next.
  for (const Case& entry : cases) {
    SCOPED_TRACE(entry.tool + " " + AutomationValue(entry.arguments).canonicalData());
    WiringFixture fixture;
    auto& controller = *fixture.controller;
    // Grants every access flag, so a refusal for missing access cannot be taken for the
    // cancellation.
    fixture.workspace.configure(AutomationAccess{true, true, true, true, true, true, true, true},
                                std::nullopt);
    fixture.run(fixture.workspace.restoreFromJournal());
    const auto shown = test::picture(Qt::red);
    fixture.run(controller.presentDocument(shown));
    // Compared at the end. The clipboard is shared by the process, so it may already hold
    // something from an earlier test.
    const QStringList clipboardBefore = clipboardFormats();

    // Gives the request a document that is not in the current editor, so presenting it would have
    // to change which editor is current.
    const AutomationResponse acquired = fixture.call(
        "acquire_image",
        {{"idempotency_key", "cancel-acquire"}, {"image_base64", test::pngBase64(Qt::darkGreen)}});
    ASSERT_FALSE(acquired.error) << acquired.error->code << " " << acquired.error->message;
    const AutomationValue::Object& result = *acquired.result->object();
    AutomationValue::Object arguments = entry.arguments;
    // The document and its version come from the answer above, so the request names the state the
    // workspace has just reported.
    arguments["document_id"] = *result.at("document_id").string();
    arguments["expected_version"] = *result.at("version").string();
    // Only the reset case carries confirm, and it must also name the version of the preferences it
    // was confirmed for.
    if (arguments.contains("confirm"))
      arguments["expected_preferences_version"] = fixture.native.preferencesVersion();
    // A value the test sets itself, so the last check has something known to compare with.
    fixture.settings.setFontSize(61);
    // No save may be running yet, or the wait found below could belong to something other than
    // this request.
    ASSERT_FALSE(controller.retainingDocuments());

    const CancellationSource source;
    std::optional<AutomationResponse> answer;
    fixture.start(entry.tool, arguments, source.token(), answer);
    ASSERT_TRUE(fixture.stepUntilSaving()) << "the request waits on the editors' save";
    ASSERT_FALSE(answer);
    source.cancel();
    fixture.loop.runUntilIdle();
    ASSERT_TRUE(answer);
    ASSERT_TRUE(answer->error);
    EXPECT_EQ(answer->error->code, "CANCELLED");
    // Tells the caller that nothing was changed before the request stopped.
    EXPECT_FALSE(answer->error->committed);
    ASSERT_TRUE(controller.editor());
    EXPECT_EQ(&controller.editor()->captureDocument(), shown.get());
    EXPECT_EQ(controller.openEditorCount(), 1u);
    EXPECT_FALSE(controller.editor()->window()->isMaximized());
    EXPECT_EQ(clipboardFormats(), clipboardBefore);
    EXPECT_EQ(fixture.settings.fontSize(), 61) << "no settings were reset";
  }
}

// One document has an editor and the other does not, so the busy state has to come from the
// document itself.
TEST(WorkspaceWiring, ADocumentBeingCommittedIsBusyWithOrWithoutAnEditor) {
  WiringFixture fixture;
  const auto shown = test::picture(Qt::red), loose = test::picture(Qt::blue);
  fixture.run(fixture.controller->presentDocument(shown));
  for (const auto& document : {shown, loose}) {
    EXPECT_FALSE(fixture.workspace.isBusy(*document));
    // Begins the commit at the document's present revision. It has to be ended again below, or the
    // document would stay busy.
    ASSERT_TRUE(document->beginAutomationCommit(document->revision()));
    EXPECT_TRUE(fixture.workspace.isBusy(*document));
    document->endAutomationCommit();
  }
}

TEST(WorkspaceWiring, PresentingPastTheLimitFailsUnlessTheDocumentIsRetained) {
  WiringFixture fixture;
  auto& controller = *fixture.controller;
  std::vector<std::shared_ptr<CaptureDocument>> open;
  for (int index = 0; index < AutomationContract::maximumDocuments; ++index) {
    // Hues 40 degrees apart: the eight documents run from 0 to 280, inside the range fromHsv
    // accepts.
    open.push_back(test::picture(QColor::fromHsv(index * 40, 200, 200)));
    fixture.run(fixture.workspace.present(open.back(), {}));
  }
  ASSERT_EQ(controller.openEditorCount(), 8u);
  // The ninth document is refused and the current editor stays. The limit gives an error instead
  // of closing an older editor to make room.
  EXPECT_EQ(fixture.failureOf(fixture.workspace.present(test::picture(), {})), "LIMIT_EXCEEDED");
  EXPECT_EQ(&controller.editor()->captureDocument(), open.back().get());
  // The first document already has one of the eight editors, so showing it needs no new place and
  // the count does not move.
  EXPECT_EQ(fixture.failureOf(fixture.workspace.present(open.front(), {})), "");
  EXPECT_EQ(&controller.editor()->captureDocument(), open.front().get());
  EXPECT_EQ(controller.openEditorCount(), 8u);
}

TEST(WorkspaceWiring, ViewAndResetHooksNeedTheDocumentsOwnEditor) {
  WiringFixture fixture;
  const auto shown = test::picture(Qt::red);
  fixture.run(fixture.controller->presentDocument(shown));
  // Same id and content as the shown document but another object, so a lookup by id alone would
  // wrongly accept it.
  auto twin = CaptureDocument::fromArchive(shown->archive(), shown->image());

  EXPECT_TRUE(fixture.workspace.nativeView(*shown).has_value());
  EXPECT_FALSE(fixture.workspace.nativeView(*twin).has_value());
  // Both hooks must refuse the twin in the same way.
  for (auto call : std::vector<std::function<void()>>{
           [&] { fixture.workspace.configureView(twin, {}); },
           [&] {
             // The check callback fails the test if it runs, because the missing editor has to be
             // noticed before any confirmation is checked.
             fixture.workspace.confirmedSettingsReset(
                 twin, [] { ADD_FAILURE() << "checked without an editor"; });
           }}) {
    try {
      call();
      // Reached only when the call did not throw.
      ADD_FAILURE() << "a document without an editor was accepted";
    } catch (const AutomationFailure& failure) {
      EXPECT_EQ(failure.code, "SOURCE_UNAVAILABLE");
      EXPECT_EQ(failure.message, "This image has no native editor.");
    }
  }
  // A clean copy is the last capture store's: marked as a review of its source.
  const auto copy = fixture.workspace.makeCleanCopy(*shown);
  EXPECT_TRUE(copy->isCleanReview());
  EXPECT_EQ(copy->cleanReviewSourceID(), shown->id());
  EXPECT_NE(copy->id(), shown->id());
}

TEST(WorkspaceWiring, CopyKeepsTheEditorOpenAndFinishClosesIt) {
  WiringFixture fixture;
  auto& controller = *fixture.controller;
  const auto document = test::picture(Qt::red);
  int checks = 0;
  const auto check = [&checks] { ++checks; };

  std::optional<AutomationValue> copied;
  // Named arguments only inside a co_await: this compiler destroys some
  // temporaries of a co_await expression twice.
  const CancellationToken none;
  // Turned into a std::function here, so the conversion makes no temporary inside the co_await.
  const std::function<void()> counted = check;
  // The lambda is a temporary that lasts to the end of this statement. run finishes the task
  // within it, so what the coroutine reaches through the lambda stays valid.
  fixture.run([&]() -> Task<> {
    copied = co_await fixture.workspace.copyDocument(document, counted, none);
  }());
  ASSERT_TRUE(copied);
  // An absent key or a value that is not a boolean becomes nullopt, which differs from true and
  // fails the check without dereferencing null.
  EXPECT_EQ((*copied)["copied"] ? (*copied)["copied"]->boolean() : std::nullopt, true);
  ASSERT_TRUE(controller.editor());
  EXPECT_EQ(&controller.editor()->captureDocument(), document.get()) << "copy presents it";
  // The check is asked again as the copy goes on, not once at the start, so access that is
  // withdrawn midway can still stop it.
  EXPECT_GE(checks, 3);

  std::optional<AutomationValue> finished;
  fixture.run([&]() -> Task<> {
    finished = co_await fixture.workspace.finishDocument(document, counted, none);
  }());
  ASSERT_TRUE(finished);
  EXPECT_EQ((*finished)["closed"] ? (*finished)["closed"]->boolean() : std::nullopt, true);

  // A failing check stops before anything is presented.
  const auto other = test::picture(Qt::blue);
  EXPECT_THROW(fixture.run([&]() -> Task<> {
    // Stands for access withdrawn before the copy begins: the first check already throws.
    const std::function<void()> revoked = [] {
      throw AutomationFailure("ACCESS_DENIED", "revoked", Committed::no, Retryable::no);
    };
    co_await fixture.workspace.copyDocument(other, revoked, none);
  }()),
               AutomationFailure);
  // The failure came before presentation, so the document never got an editor.
  EXPECT_FALSE(fixture.workspace.isPresented(*other));
}

TEST(WorkspaceWiring, NativeActionsAreCheckedThenRunOnTheDocumentsEditor) {
  WiringFixture fixture;
  auto& controller = *fixture.controller;
  const auto retained = test::picture(Qt::red), current = test::picture(Qt::blue);
  fixture.run(controller.presentDocument(retained));
  fixture.run(controller.presentDocument(current));

  struct Case {
    std::string action;
    std::shared_ptr<CaptureDocument> document;
    // The expected failure code, with an empty one meaning that the action succeeds.
    std::string code;
  };
  // Covers names that are not accepted as native actions, a name in the wrong case and a document
  // action without a document. Names are matched exactly, so Undo_Document is not undo_document.
  const std::vector<Case> refused = {
      {"connection_diagnostics", nullptr, "INVALID_ARGUMENT"},
      {"quit_application", nullptr, "INVALID_ARGUMENT"},
      {"Undo_Document", retained, "INVALID_ARGUMENT"},
      {"no_such_action", nullptr, "INVALID_ARGUMENT"},
      {"undo_document", nullptr, "INVALID_ARGUMENT"},
      // Not in any editor: closing it is done already.
      {"close_document", test::picture(), ""},
  };
  for (const Case& entry : refused) {
    EXPECT_EQ(fixture.failureOf(fixture.workspace.nativeAction(entry.action, entry.document, {})),
              entry.code)
        << entry.action;
  }
  // None of these calls, not even the one that succeeded, closed or opened an editor.
  EXPECT_EQ(controller.openEditorCount(), 2u);

  // Undo of a retained document makes its editor current first.
  int undone = 0;
  // The document is retained, not current, when the undo is asked for, so its editor has to come
  // forward before the step runs.
  retained->undo().registerUndo([&undone] { ++undone; });
  ASSERT_TRUE(retained->undo().canUndo());
  EXPECT_EQ(fixture.failureOf(fixture.workspace.nativeAction("undo_document", retained, {})), "");
  EXPECT_EQ(&controller.editor()->captureDocument(), retained.get());
  EXPECT_EQ(undone, 1);
  // The single step was used up, and undoing it registered no new one.
  EXPECT_FALSE(retained->undo().canUndo());

  // An edition whose updater has not started cannot check.
  AppUpdates updates(false, fixture.defaults);
  // Gives the controller an updater that never started, so the refusal does not depend on how the
  // shared one stands.
  controller.setUpdates(updates);
  ASSERT_FALSE(updates.canCheckForUpdates());
  EXPECT_EQ(fixture.failureOf(fixture.workspace.nativeAction("updates", nullptr, {})),
            "UNSUPPORTED_OPERATION");
  // Put back while the local updater is alive: the local is destroyed before the fixture's
  // controller, which must not be left pointing at it.
  controller.setUpdates(AppUpdates::shared());

  // Hiding hides the editors' windows; showing brings them back.
  EditorWindow* window = controller.editor()->window();
  // Must be visible to begin with, or the check after hiding would prove nothing.
  ASSERT_TRUE(window && window->isVisible());
  EXPECT_EQ(fixture.failureOf(fixture.workspace.nativeAction("hide_application", nullptr, {})), "");
  EXPECT_FALSE(window->isVisible());
  EXPECT_TRUE(fixture.workspace.applicationHidden());
  EXPECT_EQ(fixture.failureOf(fixture.workspace.nativeAction("show_application", nullptr, {})), "");
  EXPECT_TRUE(window->isVisible());
  EXPECT_FALSE(fixture.workspace.applicationHidden());

  // While a capture runs, welcome opens nothing.
  fixture.native.beginCapture();
  // The action reports success although it opens nothing: during a capture, welcome is passed
  // over, not refused.
  EXPECT_EQ(fixture.failureOf(fixture.workspace.nativeAction("welcome", nullptr, {})), "");
  EXPECT_FALSE(controller.welcomeWindow() && controller.welcomeWindow()->isVisible());
  fixture.native.endCapture();
}

TEST(WorkspaceWiring, RequestsReachTheInstalledDocumentTools) {
  WiringFixture fixture;
  // Sets the access and restores from the journal before the first request, in the same order as
  // the other test that sends requests.
  fixture.workspace.configure(AutomationAccess{true, true, true, true, true, true, true, true},
                              std::nullopt);
  fixture.run(fixture.workspace.restoreFromJournal());
  const AutomationResponse sources = fixture.call("list_sources");
  // The message reads the error only when the check fails, and then there is an error to read.
  EXPECT_FALSE(sources.error) << sources.error->code << " " << sources.error->message;

  const AutomationResponse acquired = fixture.call(
      "acquire_image",
      {{"idempotency_key", "wiring-1"}, {"image_base64", test::pngBase64(Qt::darkGreen)}});
  // Stops the test here on an error, since the result read below would not be there.
  ASSERT_FALSE(acquired.error) << acquired.error->code << " " << acquired.error->message;
  ASSERT_TRUE(acquired.result && acquired.result->object());
  EXPECT_TRUE(acquired.result->object()->contains("document_id"));
}

// An assistant's copy honours its request's cancellation: cancelled while the
// image renders, nothing reaches the pasteboard; cancelled while the save
// asks for the folder, the panel goes and the editor stays open.
TEST(WorkspaceWiring, ACancelledCopyStopsItsRenderAndClosesTheSavesFolderPanel) {
  // Looks through the application's own top-level windows for a file dialog on screen; one that
  // exists but is hidden does not count.
  const auto visiblePanel = [] {
    for (QWidget* window : QApplication::topLevelWidgets()) {
      if (window->isVisible() && qobject_cast<QFileDialog*>(window)) return true;
    }
    return false;
  };
  // The two rounds cancel on either side of the clipboard write: the first before it, the second
  // after it, while the save is waiting.
  for (const bool whileRendering : {true, false}) {
    SCOPED_TRACE(whileRendering ? "while rendering" : "while the folder panel is up");
    WiringFixture fixture;
    auto& controller = *fixture.controller;
    const auto document = test::picture(Qt::red);
    fixture.run(controller.presentDocument(document));
    EditorWindowController& editor = *controller.editor();
    const std::filesystem::path folder = test::makeTemporaryFolder("cancelled-copy");
    // Hands out a temporary folder, so the save never touches the user's own. The path is captured
    // by value and can outlive this scope.
    editor.screenshotFolder().directoryProvider = [folder] {
      return Expected<std::filesystem::path, FileError>(folder);
    };
    // The folder refuses the first write, so the save asks for it.
    editor.screenshotFolder().writer = [](const QByteArray&, const std::filesystem::path& into,
                                          bool, const CancellationToken&) {
      // Every write fails with a permission error, so the save cannot finish unless another folder
      // is chosen.
      return Expected<std::filesystem::path, FileError>(
          unexpected(makeFileError(FileErrorCode::openFailed, EACCES, into, "Could not write")));
    };
    const CancellationSource source;
    std::optional<AutomationValue> result;
    startTask([&]() -> Task<> {
      // A check that always passes, which leaves cancellation as the only thing that can stop the
      // work.
      const std::function<void()> check = [] {};
      result = co_await fixture.workspace.finishDocument(document, check, source.token());
    });
    if (whileRendering) {
      while (!editor.exporting()) ASSERT_TRUE(fixture.loop.step());
    } else {
      // Runs until nothing is left to do. The task can then be waiting only for the panel, which
      // nobody answers.
      fixture.loop.runUntilIdle();
      ASSERT_TRUE(visiblePanel()) << "the save asks for the folder";
      // No result yet, so the cancellation below is what ends the request.
      ASSERT_FALSE(result);
    }
    source.cancel();
    fixture.loop.runUntilIdle();
    // Carries out deletions that are still pending, so a panel closed by deleteLater is gone
    // before the check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // A cancelled finish still returns a value describing how far it got, instead of throwing.
    ASSERT_TRUE(result) << "the cancelled copy ended";
    // Reads one text field of the result. An absent key or a value of another type gives a marker,
    // so the comparison fails with something readable.
    const auto text = [&](const char* key) {
      const auto* value = (*result)[key];
      return value && value->string() ? *value->string() : std::string("(absent)");
    };
    EXPECT_EQ(text("status"), "interrupted");
    EXPECT_EQ(text("error_code"), "CANCELLED");
    // Cancelled while rendering, nothing was copied and this is false. Cancelled at the folder
    // panel, the copy had already been made and this is true, although the status is interrupted
    // in both rounds.
    EXPECT_EQ((*result)["copied"] ? (*result)["copied"]->boolean() : std::nullopt,
              std::optional<bool>(!whileRendering));
    EXPECT_FALSE(visiblePanel());
    // Finishing normally closes the editor; after a cancellation the same controller object must
    // still be current.
    EXPECT_EQ(controller.editor(), &editor) << "the editor stays open";
    // The exporting flag must be cleared on this path too, as an editor left exporting would
    // refuse later captures as busy.
    EXPECT_FALSE(editor.exporting());
  }
}

}  // namespace
}  // namespace quillmark
