// The document actions an assistant presses through the workspace's native
// action hook, on the real controller and editors, with the editor's panels
// and the desktop's applications replaced by the stand-ins the editor offers.

#include "ShellTestSupport.h"
#include "WiringFixture.h"
#include "app/automation/workspace/AutomationAccess.h"
#include "app/editor/EditorWindow.h"
#include "app/editor/EditorWindowController.h"
#include "app/editor/output/ClipboardExport.h"
#include "app/editor/output/EditorExportOptions.h"
#include "app/editor/output/SavePanel.h"
#include "app/model/CaptureDocument.h"
#include "app/model/CaptureUndoManager.h"
#include "app/render/ExportArtifact.h"
#include "app/settings/AppSettings.h"
#include "platform/desktop/DesktopApplications.h"
#include "platform/tasks/CancellationError.h"
#include "platform/tasks/CancellationSource.h"
#include "shared/automation/AutomationFailure.h"

#include <QAbstractButton>
#include <QImage>
#include <QImageReader>
#include <QMenu>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillmark {
namespace {

namespace fs = std::filesystem;
using Application = DesktopApplications::Application;
using test::WiringFixture;

// A current editor for one picture, its save panel, sheet and applications
// replaced, so that what the editor hands out can be looked at.
struct ActionFixture : WiringFixture {
  std::shared_ptr<CaptureDocument> document = test::picture(QColor(40, 90, 160), {48, 32});
  // Owns the panel the editor passes by reference: the hook below adopts its address, so the panel
  // lives until the fixture goes or another panel replaces it.
  std::unique_ptr<SavePanel> shownPanel;
  // Clears itself if the form is destroyed elsewhere, so the delete in the destructor can't hit a
  // dead object.
  QPointer<EditorExportOptions> shownForm;
  // Calling this plays the user's choice of a file. It is empty until a panel has been requested,
  // so it also tells whether one was.
  EditorWindowController::SavePanelCompletion saveCompletion;
  // The hooks capture the fixture and read this and launchFailure when they are called, so a test
  // can change either after construction. An empty value plays a desktop without a default viewer.
  std::optional<Application> viewer = Application{"viewer.desktop", "Viewer", {}};
  std::vector<std::pair<QString, QStringList>> launches;
  std::optional<QString> launchFailure;
  std::function<void(bool)> answerReset;
  int sheets = 0;

  ActionFixture() {
    // The document has to be presented first: the hooks are set on the editor that is current
    // afterwards, and editor() dereferences that pointer.
    run(controller->presentDocument(document));
    EditorWindowController& shown = editor();
    shown.presentSavePanel = [this](SavePanel& panel, QWidget&,
                                    EditorWindowController::SavePanelCompletion done) {
      shownPanel.reset(&panel);
      shownForm = dynamic_cast<EditorExportOptions*>(panel.accessoryView.data());
      saveCompletion = std::move(done);
    };
    shown.defaultImageViewer = [this] { return viewer; };
    shown.imageApplications = [] { return std::vector<Application>{{"mail.desktop", "Mail", {}}}; };
    shown.launchApplication = [this](const Application& application,
                                     const QStringList& files) -> std::optional<QString> {
      // Recorded before the result is returned, so a launch that is made to fail still counts as
      // one attempt.
      launches.push_back({application.id, files});
      return launchFailure;
    };
    shown.confirmReset = [this](QWidget&, std::function<void(bool)> completion) {
      ++sheets;
      answerReset = std::move(completion);
    };
    shown.onSetupRequested = [] {};
  }
  // Runs before the members and the WiringFixture base are destroyed, so the form is deleted and
  // the remaining work drained while the controller and loop still exist.
  ~ActionFixture() {
    delete shownForm.data();
    loop.runUntilIdle();
  }

  // Follows whichever editor is current, so after another document is presented this returns that
  // document's editor. It needs a current editor.
  EditorWindowController& editor() { return *controller->editor(); }

  // The document as the editor renders it for every output.
  QImage rendered() {
    std::optional<QImage> image;
    // The coroutine reaches the locals through the lambda's captures, and the lambda lives only
    // until this statement ends. The task therefore has to finish inside run, which the read of
    // image below also relies on.
    run([&]() -> Task<> {
      const CancellationToken none;
      const ExportArtifact artifact =
          co_await editor().clipboardExport().renderCurrentSnapshot(none);
      // Decoded from the exported PNG bytes, so a comparison with a written file has passed
      // through the same encoding on both sides. Undecodable bytes give a null image.
      image = QImage::fromData(artifact.png, "PNG");
    }());
    return image.value_or(QImage());
  }

  // Gives the failure as text, with an empty string for an action that returned normally. That
  // says only that the action returned; what it left pending may still need the loop to run.
  std::string act(const std::string& action) {
    return failureOf(workspace.nativeAction(action, document, {}));
  }
};

// QImage equality is false when the pixel formats differ, even for the same colours, so both sides
// are brought to one format first.
QImage comparable(const QImage& image) {
  return image.convertToFormat(QImage::Format_ARGB32);
}

TEST(NativeDocumentActions, SaveAsHandsOverThePanelAndWritesTheRenderedImage) {
  ActionFixture fixture;
  const fs::path file = test::makeTemporaryFolder("native-save-as") / "assistant.png";

  EXPECT_EQ(fixture.act("save_as"), "") << "returns while the panel is up";
  // Has to hold before the completion is called below, since calling an empty std::function
  // throws.
  ASSERT_TRUE(fixture.saveCompletion);
  ASSERT_TRUE(fixture.shownForm);
  EXPECT_EQ(fixture.shownPanel->title, "Save Screenshot");
  // The editor counts as exporting for as long as the panel waits for an answer, and nothing is on
  // disk until then.
  EXPECT_TRUE(fixture.editor().exporting());
  EXPECT_FALSE(fs::exists(file));

  // Only starts the save; the loop has to run before the file and the exporting state can be
  // checked.
  fixture.saveCompletion(file);
  fixture.loop.runUntilIdle();
  EXPECT_FALSE(fixture.editor().exporting());
  QImageReader reader(QString::fromStdString(file.string()));
  // Asked before read(), because a reader whose image has already been read reports an empty
  // format.
  EXPECT_EQ(reader.format(), "png");
  const QImage saved = reader.read();
  ASSERT_FALSE(saved.isNull());
  EXPECT_EQ(comparable(saved), comparable(fixture.rendered()));
  // Saving also renames the document after the chosen file.
  EXPECT_EQ(fixture.document->displayName(), QString("assistant.png"));
}

TEST(NativeDocumentActions, ShareShowsThePickerUnderTheToolbarsShareButton) {
  ActionFixture fixture;
  EXPECT_EQ(fixture.act("share"), "");
  // The action returns before the picker needs to be visible, so the pending work is run first.
  fixture.loop.runUntilIdle();
  QMenu* picker = fixture.editor().sharingPicker();
  ASSERT_NE(picker, nullptr);
  EXPECT_TRUE(picker->isVisible());
  QStringList titles;
  for (QAction* action : picker->actions()) {
    // Separators have no text of their own and would add empty entries to the list.
    if (!action->isSeparator()) titles << action->text();
  }
  EXPECT_EQ(titles, (QStringList{"Open in Image Viewer", "Mail"}));

  QAbstractButton* shareButton = nullptr;
  for (auto* button : fixture.editor().window()->findChildren<QAbstractButton*>()) {
    if (button->accessibleName() == "Share") shareButton = button;
  }
  ASSERT_NE(shareButton, nullptr);
  // The button's lower left corner in screen coordinates, the same system as the position of the
  // popup menu.
  const QPoint anchor = shareButton->mapToGlobal(QPoint(0, shareButton->height()));
  // The distance is the horizontal plus the vertical offset: one pixel off in both directions
  // gives 2 and passes, while 2 and 1 gives 3 and fails.
  EXPECT_LE((picker->pos() - anchor).manhattanLength(), 2) << "anchored on the toolbar";

  // The file to share is already written while the picker is open, before an application is
  // chosen.
  ASSERT_TRUE(fixture.editor().sharedURL());
  const QImage shared(QString::fromStdString(fixture.editor().sharedURL()->string()));
  EXPECT_EQ(comparable(shared), comparable(fixture.rendered()));
  EXPECT_TRUE(fixture.launches.empty()) << "nothing is shared until the user picks";
  // Closed and drained here, so that the picker isn't still open when the fixture is torn down.
  picker->close();
  fixture.loop.runUntilIdle();
}

TEST(NativeDocumentActions, OpenPreviewWaitsForTheViewerOrPassesItsFailureOn) {
  struct Case {
    const char* name;
    bool withViewer;
    std::optional<QString> launchFailure;
    std::string expected;
  };
  // Expected holds an AutomationFailure's code or another exception's text, and is empty on
  // success. Without a viewer the code is DOCUMENT_BUSY; a failed launch passes the desktop's own
  // message through unchanged.
  const Case cases[] = {
      {"opened", true, std::nullopt, ""},
      {"no viewer", false, std::nullopt, "DOCUMENT_BUSY"},
      {"launch failed", true, QString("The viewer could not start."),
       "The viewer could not start."},
  };
  for (const Case& entry : cases) {
    SCOPED_TRACE(entry.name);
    // A new fixture for each case keeps the launch count and the exporting state from carrying
    // over.
    ActionFixture fixture;
    if (!entry.withViewer) fixture.viewer.reset();
    fixture.launchFailure = entry.launchFailure;
    std::string outcome;
    try {
      fixture.run(fixture.workspace.nativeAction("open_preview", fixture.document, {}));
    } catch (const AutomationFailure& failure) {
      outcome = failure.code;
    } catch (const std::exception& failure) {
      outcome = failure.what();
    }
    EXPECT_EQ(outcome, entry.expected);
    // Holds for the failing cases too: an editor left exporting would stay blocked after an error.
    EXPECT_FALSE(fixture.editor().exporting());
    // A failed launch still counts as one, and only a missing viewer gives none. The assertion
    // also guards the front() calls below, which need a non-empty list.
    ASSERT_EQ(fixture.launches.size(), entry.withViewer ? 1u : 0u);
    if (entry.withViewer) {
      EXPECT_EQ(fixture.launches.front().first, "viewer.desktop");
      const QImage opened(fixture.launches.front().second.front());
      EXPECT_EQ(comparable(opened), comparable(fixture.rendered()));
    }
  }
}

// Cancelled while the file for the viewer is written: no viewer starts and
// the editor takes input again.
TEST(NativeDocumentActions, OpenPreviewCancelledWhileWritingLaunchesNothing) {
  ActionFixture fixture;
  const CancellationSource source;
  // Tells a task that never ended apart from one that finished or was cancelled.
  std::string outcome = "unfinished";
  startTask([&]() -> Task<> {
    // The action and token are locals of the coroutine, so they stay alive while the awaited call
    // is suspended, even if it keeps references to them.
    const std::string action = "open_preview";
    const CancellationToken token = source.token();
    try {
      co_await fixture.workspace.nativeAction(action, fixture.document, token);
      outcome = "finished";
    } catch (const CancellationError&) {
      outcome = "cancelled";
    }
  });
  // Advances one step at a time to stop in the middle of the export; running until idle would let
  // it finish. The loop also ends when no step is left, and the assertion after it then reports
  // that exporting never began.
  while (!fixture.editor().exporting() && fixture.loop.step()) {
  }
  ASSERT_TRUE(fixture.editor().exporting()) << "the file is being written";
  source.cancel();
  fixture.loop.runUntilIdle();
  EXPECT_EQ(outcome, "cancelled");
  EXPECT_TRUE(fixture.launches.empty());
  EXPECT_FALSE(fixture.editor().exporting());
}

TEST(NativeDocumentActions, MinimizeAndZoomActOnTheDocumentsOwnWindow) {
  ActionFixture fixture;
  const auto other = test::picture(Qt::green);
  // Taken while this document is current, because editor() will return the other document's editor
  // after the next presentation.
  EditorWindow* window = fixture.editor().window();
  ASSERT_TRUE(window);
  // Another document current: the action presents this one first.
  fixture.run(fixture.controller->presentDocument(other));
  // Compares addresses, as it matters which document is current and not whether two look alike.
  ASSERT_EQ(&fixture.controller->editor()->captureDocument(), other.get());

  EXPECT_EQ(fixture.act("zoom_document"), "");
  EXPECT_EQ(&fixture.editor().captureDocument(), fixture.document.get());
  EXPECT_TRUE(window->isMaximized());
  // This time the document is already current, so the action only toggles the window back from
  // maximized.
  EXPECT_EQ(fixture.act("zoom_document"), "");
  EXPECT_FALSE(window->isMaximized()) << "zooming again restores the frame";

  EXPECT_EQ(fixture.act("minimize_document"), "");
  EXPECT_TRUE(window->isMinimized());
  EXPECT_FALSE(fixture.controller->retainedEditor(fixture.document->id()));
}

TEST(NativeDocumentActions, ResetAllSettingsAsksAndResetsOnlyWhenConfirmed) {
  for (const bool confirmed : {true, false}) {
    SCOPED_TRACE(confirmed ? "confirmed" : "declined");
    ActionFixture fixture;
    // 61 serves as a marker: the checks below take any other size as proof of a reset, so it must
    // differ from the default font size.
    fixture.settings.setFontSize(61);
    EXPECT_EQ(fixture.act("reset_all_settings"), "") << "returns once the sheet is up";
    EXPECT_EQ(fixture.sheets, 1);
    ASSERT_TRUE(fixture.answerReset);
    EXPECT_EQ(fixture.settings.fontSize(), 61) << "nothing resets before the answer";
    fixture.answerReset(confirmed);
    fixture.loop.runUntilIdle();
    // One line covers both answers: when confirmed the size must no longer be 61, and when
    // declined it must still be 61.
    EXPECT_EQ(fixture.settings.fontSize() != 61, confirmed);
    EXPECT_EQ(fixture.document->undo().canUndo(), confirmed) << "the reset is one undoable step";
  }
}

// Confirmed by the assistant instead: no sheet, and the reset is committed
// as one undoable step on the document's own editor.
TEST(NativeDocumentActions, AConfirmedResetNeedsNoSheetAndIsCommitted) {
  ActionFixture fixture;
  fixture.workspace.configure(AutomationAccess{true, true, true, true, true, true, true, true},
                              std::nullopt);
  // Access is set and the journal restored before the first request is made; the stale version
  // test below uses the same order.
  fixture.run(fixture.workspace.restoreFromJournal());
  const AutomationResponse acquired = fixture.call(
      "acquire_image",
      {{"idempotency_key", "reset-acquire"}, {"image_base64", test::pngBase64(Qt::darkGreen)}});
  ASSERT_FALSE(acquired.error) << acquired.error->code << " " << acquired.error->message;
  // Refers into the response, so acquired has to outlive it. The assertion above comes first
  // because a failed request has no result to read.
  const AutomationValue::Object& acquiredResult = *acquired.result->object();
  // Changed before the reset request is built, so the preferences version read for that request
  // already includes this change.
  fixture.settings.setFontSize(61);

  const AutomationResponse reset =
      fixture.call("perform_native_action",
                   {{"action", "reset_all_settings"},
                    {"document_id", *acquiredResult.at("document_id").string()},
                    {"expected_version", *acquiredResult.at("version").string()},
                    {"confirm", true},
                    {"expected_preferences_version", fixture.native.preferencesVersion()},
                    {"idempotency_key", "reset-1"}});
  ASSERT_FALSE(reset.error) << reset.error->code << " " << reset.error->message;
  const AutomationValue::Object& result = *reset.result->object();
  EXPECT_TRUE(result.at("status") == AutomationValue("complete"));
  EXPECT_TRUE(result.at("committed") == AutomationValue(true));
  EXPECT_NE(fixture.settings.fontSize(), 61);
  EXPECT_EQ(fixture.sheets, 0);
  ASSERT_TRUE(fixture.controller->editor());
  // The acquired image is a different document from the fixture's own, so the current editor must
  // have changed. The ids are compared as text because that is how the response carries them.
  EXPECT_EQ(fixture.controller->editor()->captureDocument().id().string(),
            *acquiredResult.at("document_id").string())
      << "its editor was presented for the reset";
  EXPECT_TRUE(fixture.controller->editor()->captureDocument().undo().canUndo());
}

// The document changes while the editors are saved for its presentation: the
// action is refused and not carried out.
TEST(NativeDocumentActions, ADocumentChangedWhilePresentingIsARevisionConflict) {
  ActionFixture fixture;
  const auto other = test::picture(Qt::green);
  // Makes the fixture's document no longer current, so the action has to present it again. That
  // presentation is the wait in which the change is slipped in.
  fixture.run(fixture.controller->presentDocument(other));
  EditorWindow* window = fixture.controller->editorOf(*fixture.document)->window();

  // No value means the action is still running, and an empty string means it finished without a
  // failure. The check before the change relies on that difference.
  std::optional<std::string> outcome;
  startTask([&]() -> Task<> {
    const std::string action = "zoom_document";
    const CancellationToken none;
    try {
      co_await fixture.workspace.nativeAction(action, fixture.document, none);
      outcome = "";
    } catch (const AutomationFailure& failure) {
      outcome = failure.code + ": " + failure.message;
    }
  });
  ASSERT_TRUE(fixture.stepUntilSaving()) << "the presentation waits on the save";
  ASSERT_FALSE(outcome);
  // Falls between the start of the action and its execution, so the document that was requested is
  // no longer the one that would be acted on.
  fixture.document->markChanged();
  fixture.loop.runUntilIdle();
  EXPECT_EQ(outcome,
            "REVISION_CONFLICT: The document changed before the requested native "
            "action. Read it again.");
  EXPECT_FALSE(window->isMaximized());
}

// Through a request: a version the assistant read before a change is stale,
// and nothing is handed out.
TEST(NativeDocumentActions, AStaleExpectedVersionIsRefusedBeforeAnythingIsShown) {
  ActionFixture fixture;
  fixture.workspace.configure(AutomationAccess{true, true, true, true, true, true, true, true},
                              std::nullopt);
  fixture.run(fixture.workspace.restoreFromJournal());
  const AutomationResponse acquired = fixture.call(
      "acquire_image",
      {{"idempotency_key", "stale-acquire"}, {"image_base64", test::pngBase64(Qt::darkGreen)}});
  ASSERT_FALSE(acquired.error) << acquired.error->code << " " << acquired.error->message;
  const AutomationValue::Object& result = *acquired.result->object();
  const std::string id = *result.at("document_id").string();
  const std::string version = *result.at("version").string();
  const Uuid documentID = *Uuid::parse(id);
  // Changes the workspace's own model directly, with no request in between, so the version string
  // read above is now out of date.
  fixture.workspace.documents.at(documentID).model->markChanged();

  // The same stale version is sent for each action, and a refusal must leave nothing behind for
  // the next one. These requests carry no confirm, preferences version or idempotency key, and the
  // conflict is still the answer expected.
  for (const char* action : {"save_as", "share", "open_preview", "zoom_document",
                             "minimize_document", "reset_all_settings"}) {
    SCOPED_TRACE(action);
    const AutomationResponse answer =
        fixture.call("perform_native_action",
                     {{"action", action}, {"document_id", id}, {"expected_version", version}});
    ASSERT_TRUE(answer.error);
    EXPECT_EQ(answer.error->code, "REVISION_CONFLICT");
    EXPECT_FALSE(answer.error->committed);
  }
  EXPECT_EQ(&fixture.editor().captureDocument(), fixture.document.get()) << "nothing presented";
  // The one open editor is the one the fixture presented itself; the acquired document must not
  // have gained one.
  EXPECT_EQ(fixture.controller->openEditorCount(), 1u);
  EXPECT_FALSE(fixture.saveCompletion);
  EXPECT_EQ(fixture.sheets, 0);
  EXPECT_TRUE(fixture.launches.empty());
}

}  // namespace
}  // namespace quillmark
