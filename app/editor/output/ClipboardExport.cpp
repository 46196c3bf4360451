/*
 * Renders the document, puts the PNG on the pasteboard and, for a copy that closes, saves it and
 * closes the window. The user's path and the assistant's path meet in one coroutine, which records
 * each finished step in a completion and returns errors inside it rather than throwing. The order
 * matters: a later step runs only if the earlier ones did not stop the run, so the completion
 * shows how far the work got. Hooks and services sit in a shared state that each coroutine copies
 * first, so they stay reachable across suspensions even if the owner goes away.
 */
#include "app/editor/output/ClipboardExport.h"

#include "app/editor/output/Pasteboard.h"
#include "app/editor/output/ScreenshotFolderAccess.h"
#include "app/model/CaptureDocument.h"
#include "app/render/ExportPipeline.h"
#include "app/settings/AppSettings.h"
#include "platform/appearance/AppearanceManager.h"
#include "platform/tasks/CancellationError.h"

#include <QWidget>

namespace quillmark {

// Hands out the description's own characters without copying, so that text must be null-terminated
// and outlive the exception.
const char* RenderFailure::what() const noexcept {
  return errorDescription(error).data();
}

// Call it only from inside a catch block: the bare throw rethrows the exception being handled, and
// with none active the program terminates.
ClipboardExportError ClipboardExportError::fromCurrentException() {
  ClipboardExportError error;
  try {
    throw;
  } catch (const CancellationError&) {
    error.kind = Kind::cancelled;
  } catch (const RenderFailure& failure) {
    error.kind = Kind::render;
    error.render = failure.error;
  } catch (const AutomationFailure& failure) {
    error.kind = Kind::automation;
    error.failure = failure;
  } catch (...) {
    error.kind = Kind::render;
    error.render = RenderError::encoding;
  }
  return error;
}

QString ClipboardExportError::description() const {
  switch (kind) {
    case Kind::cancelled:
      return QStringLiteral("The operation was cancelled.");
    case Kind::render:
      return QString::fromUtf8(errorDescription(render).data(),
                               qsizetype(errorDescription(render).size()));
    case Kind::automation:
      // Relies on failure being set whenever the kind is automation, which fromCurrentException
      // ensures by assigning both together.
      return QString::fromStdString(failure->message);
  }
  return {};
}

// A copy without closing that copied and remembered the appearance is "completed", because its
// save status stays "not_requested". With closing, the window must really have closed too; a
// failed or cancelled save then gives "completed_with_save_issue". Everything else is
// "interrupted".
AutomationValue ClipboardExportCompletion::automationValue() const {
  const bool failedSave = saveStatus == "failed";
  const bool saveIssue = failedSave || saveStatus == "cancelled";
  const bool finished =
      !error && copied && rememberedAppearance && (closed || saveStatus == "not_requested");
  // "saved" has three values: null after a failed save, true with a path, false when the save was
  // cancelled or did not happen. "committed" turns true with the first lasting effect, so an
  // interrupted run can still be committed.
  AutomationValue::Object object{
      {"status",
       finished ? (saveIssue ? "completed_with_save_issue" : "completed") : "interrupted"},
      {"copied", copied},
      {"clipboard_cleared", clearedClipboard},
      {"saved", failedSave ? AutomationValue(nullptr) : AutomationValue(savedURL.has_value())},
      {"save_status", saveStatus},
      {"remembered_appearance", rememberedAppearance},
      {"closed", closed},
      {"committed",
       clearedClipboard || copied || savedURL.has_value() || rememberedAppearance || closed},
  };
  if (savedURL) object.emplace("path", savedURL->toStdString());
  if (error) {
    switch (error->kind) {
      case ClipboardExportError::Kind::automation:
        object.emplace("error_code", error->failure->code);
        break;
      case ClipboardExportError::Kind::cancelled:
        object.emplace("error_code", "CANCELLED");
        break;
      case ClipboardExportError::Kind::render:
        object.emplace("error_code", "EXPORT_FAILED");
        break;
    }
  }
  return AutomationValue(std::move(object));
}

// Shared by the object and its running coroutines. The first four members are references, so those
// services must outlive every run, not just the ClipboardExport.
struct ClipboardExport::State {
  ExportPipeline& pipeline;
  AppSettings& settings;
  Pasteboard& clipboard;
  ScreenshotFolderAccess& screenshotFolder;
  Hooks hooks;
  Logger log{"Export"};
  Signposter signposter{"Export"};
  std::optional<TaskHandle<>> exportTask;
};

ClipboardExport::ClipboardExport(ExportPipeline& pipeline, AppSettings& settings,
                                 Pasteboard& clipboard, ScreenshotFolderAccess& screenshotFolder,
                                 Hooks hooks)
    : m_state(std::make_shared<State>(
          State{pipeline, settings, clipboard, screenshotFolder, std::move(hooks)})) {}

ClipboardExport::~ClipboardExport() {
  cancel();
}

void ClipboardExport::setScreenshotNotSaved(std::function<void(const QString&)> hook) {
  m_state->hooks.screenshotNotSaved = std::move(hook);
}

void ClipboardExport::cancel() {
  if (m_state->exportTask) m_state->exportTask->cancel();
}

// Takes a snapshot, renders it and compares revisions afterwards. If the snapshot was revision 7
// and the document is at 8 when the render ends, the result is dropped and the loop starts again
// with a new snapshot.
Task<ExportArtifact> ClipboardExport::renderCurrentSnapshot(CancellationToken cancellation) {
  const std::shared_ptr<State> state = m_state;
  for (;;) {
    // Comes before the snapshot so that a pending crop or text edit is part of the picture; done
    // later, it would change the revision and force another render.
    if (state->hooks.finishInteraction) state->hooks.finishInteraction();
    const std::shared_ptr<CaptureDocument> document = state->hooks.document();
    const CaptureSnapshot snapshot = document->snapshot();
    ExportPipeline::RenderResult result = co_await state->pipeline.artifact(snapshot, cancellation);
    // A failed render ends the loop at once, even if the document changed meanwhile; only a
    // successful but outdated one is repeated.
    if (!result) throw RenderFailure(result.error());
    cancellation.throwIfCancelled();
    // The user may have drawn while the render ran: what reaches the
    // pasteboard is what the window shows.
    if (state->hooks.document() == document && document->revision() == snapshot.revision) {
      co_return std::move(result.value());
    }
  }
}

void ClipboardExport::copyToClipboard(bool closeAfterCopy) {
  const std::shared_ptr<State> state = m_state;
  // Without this guard a second click would start a copy beside the first, and whichever ended
  // first would clear the exporting flag for both.
  if (state->hooks.exporting && state->hooks.exporting()) return;
  if (state->hooks.setExporting) state->hooks.setExporting(true);
  // Shared with the task's closure so the measured interval spans the whole asynchronous run and
  // ends in its last statement.
  auto interval = std::make_shared<SignpostInterval>(
      state->signposter.beginInterval("CopyToClipboard", Signposter::makeSignpostId()));
  // A previous task in the field is released, not cancelled.
  state->exportTask =
      startTask([this, state, closeAfterCopy, interval](CancellationToken token) -> Task<> {
        const ClipboardExportCompletion completion =
            co_await runExport(closeAfterCopy, {}, token, Requester::user);
        // A cancelled copy stays silent. Other errors are shown only on a window that still exists
        // and is visible.
        if (completion.error && !completion.error->isCancellation()) {
          QWidget* window = state->hooks.window ? state->hooks.window() : nullptr;
          if (window && window->isVisible() && state->hooks.showAlert) {
            state->hooks.showAlert(completion.error->description());
          }
        }
        // Reached after failures too, because runExport returns its errors in the completion;
        // skipping it would leave later copies ignored.
        if (state->hooks.setExporting) state->hooks.setExporting(false);
        interval->end();
      });
}

Task<ClipboardExportCompletion> ClipboardExport::exportToClipboard(bool closeAfterCopy,
                                                                   Checkpoint checkpoint,
                                                                   CancellationToken cancellation) {
  return runExport(closeAfterCopy, std::move(checkpoint), std::move(cancellation),
                   Requester::assistant);
}

// Does the work for both requesters. The completion is filled as steps succeed, and either catch
// block returns it as it stands, so what was already done is still reported.
Task<ClipboardExportCompletion> ClipboardExport::runExport(bool closeAfterCopy,
                                                           Checkpoint checkpoint,
                                                           CancellationToken cancellation,
                                                           Requester requester) {
  const std::shared_ptr<State> state = m_state;
  ClipboardExportCompletion completion;
  const auto check = [&checkpoint] {
    if (checkpoint) checkpoint();
  };
  std::optional<ExportArtifact> artifact;
  try {
    artifact = co_await renderCurrentSnapshot(cancellation);
  } catch (...) {
    completion.error = ClipboardExportError::fromCurrentException();
    co_return completion;
  }
  // Kept for the rest of the run: the save and the remembered composition use this document even
  // if the hook returns another one after the save has suspended.
  const std::shared_ptr<CaptureDocument> document = state->hooks.document();
  QWidget* window = state->hooks.window ? state->hooks.window() : nullptr;
  try {
    check();
    cancellation.throwIfCancelled();
    // One write replaces what the pasteboard held: clearing first would leave
    // it empty when the write is refused. Its previous contents are gone only
    // when its change count moved.
    const std::int64_t before = state->clipboard.changeCount();
    const bool written = state->clipboard.writePNG(artifact->png);
    completion.clearedClipboard = state->clipboard.changeCount() != before;
    // A refused write is reported as an encoding failure, with copied still false.
    if (!written) throw RenderFailure(RenderError::encoding);
    completion.copied = true;
    if (!closeAfterCopy) {
      // A check that throws here comes after the copy, so the result carries an error while copied
      // stays true.
      check();
    } else {
      // Set before the check, so that a stop at this point tells a save that was wanted but not
      // begun from one that was not asked for.
      completion.saveStatus = "not_attempted";
      check();
      cancellation.throwIfCancelled();
      Expected<QString, ScreenshotSaveError> saved = co_await state->screenshotFolder.save(
          artifact->png, document->isScreenCapture(), window, cancellation);
      // Neither a failed nor a cancelled save throws: the image is already on the pasteboard, so
      // the run goes on to close the window.
      if (saved) {
        completion.savedURL = saved.value();
        completion.saveStatus = "saved";
      } else if (saved.error().cancelled) {
        completion.saveStatus = "cancelled";
      } else {
        completion.saveStatus = "failed";
        state->log.error("Automatic screenshot save failed: {}", saved.error().description);
        if (requester == Requester::user && state->hooks.screenshotNotSaved)
          state->hooks.screenshotNotSaved(saved.error().description);
      }
      // Stopping here keeps the saved path and status but skips remembering the composition and
      // closing the window.
      cancellation.throwIfCancelled();
      check();
    }
  } catch (...) {
    completion.error = ClipboardExportError::fromCurrentException();
    co_return completion;
  }

  // From here on nothing checks for cancellation or calls the checkpoint: the remaining steps run
  // as one block.
  state->settings.rememberComposition(document->composition());
  completion.rememberedAppearance = true;
  // The window is asked for again because the save suspended the coroutine. Its screen and
  // appearance are read before closing, since the confirmation needs them when the window may be
  // gone.
  window = state->hooks.window ? state->hooks.window() : nullptr;
  QScreen* screen = window ? window->screen() : nullptr;
  const Appearance appearance =
      window ? AppearanceManager::shared().effectiveAppearance(window) : Appearance::light;
  if (closeAfterCopy) {
    if (state->hooks.closeWindow) state->hooks.closeWindow();
    // Read back rather than assumed: if the window stays open, closed is false and automationValue
    // reports "interrupted".
    completion.closed = state->hooks.closed && state->hooks.closed();
  }
  if (state->hooks.showCopyConfirmation) state->hooks.showCopyConfirmation(screen, appearance);
  co_return completion;
}

Task<AutomationValue> ClipboardExport::copyAndCloseForAutomation(bool closeAfterCopy,
                                                                 Checkpoint checkpoint,
                                                                 CancellationToken cancellation) {
  const std::shared_ptr<State> state = m_state;
  if ((state->hooks.closed && state->hooks.closed()) ||
      (state->hooks.busy && state->hooks.busy())) {
    throw AutomationFailure("DOCUMENT_BUSY",
                            "Finish the active native interaction before Copy + Close.",
                            Committed::no, Retryable::no);
  }
  // Runs before the exporting flag is set, so a check that throws leaves no flag behind.
  if (checkpoint) checkpoint();
  // exportToClipboard does not touch this flag, so it is set and cleared here around the awaited
  // run.
  if (state->hooks.setExporting) state->hooks.setExporting(true);
  const ClipboardExportCompletion completion =
      co_await exportToClipboard(closeAfterCopy, checkpoint, cancellation);
  AutomationValue value = completion.automationValue();
  if (state->hooks.setExporting) state->hooks.setExporting(false);
  co_return value;
}

}  // namespace quillmark
