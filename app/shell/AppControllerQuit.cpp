/*
 * Decides whether the application may end and saves the work before it does.
 * applicationShouldTerminate answers an assistant's quit at once; for other quits it answers
 * later, from a task that awaits prepareToQuit. That method is also awaited by the restarts and by
 * the termination on a signal: no value means go ahead, a text is the refusal to show. It relies
 * on the state of the current and retained editors, the last capture store and the count of
 * assistant activity, which can all change during a wait and are therefore read again after it.
 */
#include "app/shell/AppController.h"

#include "app/automation/connection/AutomationConnectionPlatform.h"
#include "app/canvas/AnnotationCanvas.h"
#include "app/editor/EditorWindowController.h"
#include "app/model/CaptureDocument.h"
#include "app/model/LastCaptureStore.h"
#include "app/shell/ShellWindows.h"
#include "platform/defaults/UserDefaults.h"
#include "shared/automation/AutomationInstallation.h"
#include "shared/automation/LaunchStoppedStore.h"

#include <QPointer>

#include <algorithm>
#include <map>
#include <utility>

namespace quillmark {

namespace {

const QString assistantQuitRefused =
    QStringLiteral("Native work or access changed before termination.");

}  // namespace

// Does nothing when the running bundle belongs to no installation. A store set beforehand is used
// as it is; the default one is made only when needed.
void AppController::setRunningLaunchStopped(bool stopped) {
  const auto installation = AutomationInstallation::enclosingApp(installationBundle);
  if (!installation) return;
  if (!launchStoppedStore) launchStoppedStore = defaultsLaunchStoppedStore();
  installation->setLaunchStopped(stopped, *launchStoppedStore);
}

bool AppController::editorShowsRevision(const EditorWindowController& editor, const Uuid& document,
                                        std::int64_t revision) {
  const CaptureDocument& shown = editor.captureDocument();
  if (shown.id() != document) return false;
  return shown.revision() == revision;
}

// Stricter than workHoldsQuit: a single assistant activity, an import however old, a busy editor
// or a modal window is enough to say no. It serves the quit that is answered without a further
// save.
bool AppController::nativeSideQuiet() const {
  if (assistantActivityCount != 0 || capturing() || isImportingFiles()) return false;
  // An editor's export makes it busy as well.
  for (const auto& [id, editor] : m_retainedEditors) {
    if (editor->isBusy()) return false;
  }
  if (m_editor && m_editor->isBusy()) return false;
  return !(hasModalWindow && hasModalWindow());
}

// A capture holds the quit for as long as it runs. An import holds it only until importQuitBound
// has passed since its start, so a stuck one cannot block quitting for good.
bool AppController::workHoldsQuit() const {
  if (capturing()) return true;
  const Clock::TimePoint now = Clock::current().now();
  const auto held = [now](std::optional<Clock::TimePoint> importStarted) {
    // With no start time, as for an export that is not an import, the work holds until it ends. At
    // exactly the bound an import no longer holds.
    return !importStarted || now - *importStarted < importQuitBound;
  };
  if (isImportingFiles() && held(m_importStarted)) return true;
  // An editor counts as exporting while it imports or changes its PDF page.
  const auto exportHolds = [&held](const EditorWindowController& editor) {
    return editor.exporting() && held(editor.importStartedAt());
  };
  if (m_editor && exportHolds(*m_editor)) return true;
  return std::any_of(m_retainedEditors.begin(), m_retainedEditors.end(),
                     [&](const auto& entry) { return exportHolds(*entry.second); });
}

// Closes the steps still open in the editor, so that the undo history being saved does not stop in
// the middle of one.
void AppController::finishEditorInteractions(EditorWindowController& editor) {
  if (editor.styleUndoOpen()) {
    editor.closeStyleUndoGroup();
    editor.refreshUndoState();
  }
  editor.endWatermarkTracking();
  // With nothing in progress this would only redraw the whole canvas, and
  // the save's next step would wait behind that redraw.
  if (editor.canvas().hasActiveInteraction()) editor.canvas().finishInteraction();
}

namespace {

// What the last capture was when its flush began.
struct TrackedState {
  std::shared_ptr<CaptureDocument> document;
  std::int64_t revision = 0;
  std::optional<QString> displayName;

  static TrackedState of(std::shared_ptr<CaptureDocument> document) {
    TrackedState state;
    // Without a document the revision stays 0 and the name empty, so two empty states compare
    // equal.
    if (document) {
      state.revision = document->revision();
      state.displayName = document->displayName();
    }
    state.document = std::move(document);
    return state;
  }
  // The document is compared by pointer, so another object with the same content counts as a
  // change.
  bool operator==(const TrackedState&) const = default;
};

}  // namespace

// Finishes open interactions, saves the editors, flushes the last capture, and accepts the result
// only if nothing changed meanwhile. A limit of 0 refuses on the first running assistant request;
// a limit of 1 lets one run.
Task<std::optional<QString>> AppController::prepareToQuit(int allowedAssistantRequests,
                                                          bool includeLastCapture) {
  const QPointer<AppController> weak(this);
  const std::shared_ptr<LastCaptureStore> store = m_lastCapture;
  // This uses the controller directly, so after a wait it may be called only once `weak` has been
  // checked.
  const auto busy = [this, allowedAssistantRequests]() -> std::optional<QString> {
    if (assistantActivityCount > allowedAssistantRequests) {
      return QStringLiteral(
          "Wait for assistant work to finish before quitting or restarting Quillmark.");
    }
    if (workHoldsQuit()) {
      return QStringLiteral(
          "Finish the current capture, import, or export before quitting or restarting "
          "Quillmark.");
    }
    return std::nullopt;
  };

  // Each pass saves; user or assistant work while a save waits makes what
  // was saved stale, so the pass runs again, at most three passes in all.
  for (int attempts = 0;;) {
    if (std::optional<QString> refusal = busy()) co_return refusal;

    // What every open editor shows now; saving must not outrun an edit.
    const std::map<Uuid, std::shared_ptr<EditorWindowController>> editors = openEditors();
    std::vector<std::pair<Uuid, std::int64_t>> shown;
    shown.reserve(editors.size());
    for (const auto& [id, editor] : editors) {
      shown.emplace_back(id, editor->captureDocument().revision());
    }
    // The revisions were noted before this. If finishing raises one from 7 to 8, the comparison at
    // the end fails and the next pass notes 8.
    for (const auto& [id, editor] : editors) finishEditorInteractions(*editor);

    const std::shared_ptr<CaptureDocument> lastDocument =
        includeLastCapture ? store->trackedDocument() : nullptr;
    bool preserved = true;
    try {
      co_await preserveEditors(lastDocument);
    } catch (...) {
      preserved = false;
    }
    // Gone, the application is ending anyway; its callers check for that.
    if (!weak) co_return std::nullopt;
    if (!preserved) {
      co_return QStringLiteral(
          "Quillmark could not save all retained images. Your editors stayed open.");
    }
    // Makes the current editor's document the last capture so that the flush includes it. A clean
    // review copy is left out, and the store keeps what it tracked.
    if (!includeLastCapture && m_editor && !m_editor->captureDocument().isCleanReview()) {
      store->track(m_editor->sharedDocument());
    }

    // Taken right before the wait, so whatever replaces, edits or renames the last capture during
    // the flush shows up as a difference.
    const TrackedState flushed = TrackedState::of(store->trackedDocument());
    const LastCaptureStore::SaveResult saved = co_await store->flush();
    if (!weak) co_return std::nullopt;
    // An interaction begun during the flush is closed before the comparison; a revision it raises
    // calls for another pass.
    if (m_editor) finishEditorInteractions(*m_editor);
    if (!saved) {
      co_return QStringLiteral(
          "Quillmark could not save the current image and undo history. Your "
          "editor stayed open.\n\n") +
          QString::fromStdString(saved.error());
    }

    const std::map<Uuid, std::shared_ptr<EditorWindowController>> now = openEditors();
    // Equal counts, with each noted document still shown at its noted revision, mean that no
    // editor was opened, closed or edited during the save.
    bool unchanged = !busy() && TrackedState::of(store->trackedDocument()) == flushed &&
                     now.size() == shown.size();
    for (const auto& [id, revision] : shown) {
      if (!unchanged) break;
      unchanged = std::any_of(now.begin(), now.end(), [&](const auto& entry) {
        return editorShowsRevision(*entry.second, id, revision);
      });
    }
    if (unchanged) co_return std::nullopt;
    if (++attempts == 3) {
      co_return QStringLiteral(
          "Finish editing the current image, then try quitting or restarting "
          "again. Your editor stayed open.");
    }
  }
}

void AppController::quit() {
  if (terminateApplication) terminateApplication();
}

TerminateReply AppController::applicationShouldTerminate() {
  if (automationQuitRequest) {
    // Taken out before it is judged, so the next termination is not mistaken for this request.
    AutomationQuitRequest request = std::move(*automationQuitRequest);
    automationQuitRequest.reset();
    // The workspace saved everything before it asked; only quiet is checked.
    if (request.workspace && request.workspace->authorizeQuit(request.key) && nativeSideQuiet()) {
      // No wait lies between the checks and this answer, so no other task on this thread can start
      // work in between.
      cancelImports();
      return TerminateReply::now;
    }
    if (clearLaunchStopped) clearLaunchStopped();
    // The handler has to return its reply now, so the workspace is told in a task of its own.
    startTask([request]() -> Task<> {
      if (request.workspace)
        co_await request.workspace->cancelPendingQuit(request.key, assistantQuitRefused);
    });
    return TerminateReply::cancel;
  }

  QPointer<AppController> weak(this);
  // The task starts from the event loop, after `later` has been returned, and then replies once,
  // with true or false, unless the controller has gone.
  startTask([weak]() -> Task<> {
    if (!weak) co_return;
    const std::optional<QString> message = co_await weak->prepareToQuit(0, false);
    if (!weak) co_return;
    if (message) {
      // What was waiting on this quit is undone before the refusal goes out.
      if (weak->updateAborted) weak->updateAborted();
      if (weak->clearLaunchStopped) weak->clearLaunchStopped();
      // An assistant's quit that asked while this question was open was not
      // heard; left stored, it would stay pending and block every later one.
      if (std::optional<AutomationQuitRequest> unheard =
              std::exchange(weak->automationQuitRequest, std::nullopt)) {
        startTask([unheard = std::move(*unheard), reason = *message]() -> Task<> {
          if (unheard.workspace) co_await unheard.workspace->cancelPendingQuit(unheard.key, reason);
        });
      }
      weak->m_termination.replyToShouldTerminate(false);
      // Shown after the reply, so the message does not hold up the answer.
      if (weak->presentQuitFailure) weak->presentQuitFailure(*message);
    } else {
      // Files still queued are not opened any more.
      weak->cancelImports();
      weak->m_termination.replyToShouldTerminate(true);
    }
  });
  return TerminateReply::later;
}

}  // namespace quillmark
