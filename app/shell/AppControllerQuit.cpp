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

#include <utility>

namespace quillmark {

namespace {

const QString assistantQuitRefused =
    QStringLiteral("Native work or access changed before termination.");

}  // namespace

void clearRunningLaunchStopped() {
  const auto installation = AutomationInstallation::enclosingApp();
  if (!installation) return;
  installation->setLaunchStopped(false, *defaultsLaunchStoppedStore());
}

bool AppController::editorShowsRevision(const EditorWindowController& editor, const Uuid& document,
                                        std::int64_t revision) {
  const CaptureDocument& shown = editor.captureDocument();
  if (shown.id() != document) return false;
  return shown.revision() == revision;
}

bool AppController::nativeSideQuiet() const {
  if (assistantActivityCount != 0 || capturing() || isImportingFiles()) return false;
  // An editor's export makes it busy as well.
  for (const auto& [id, editor] : m_retainedEditors) {
    if (editor->isBusy()) return false;
  }
  if (m_editor && m_editor->isBusy()) return false;
  return !(hasModalWindow && hasModalWindow());
}

Task<std::optional<QString>> AppController::prepareToQuit(int allowedAssistantRequests,
                                                          bool includeLastCapture) {
  if (assistantActivityCount > allowedAssistantRequests) {
    co_return QStringLiteral(
        "Wait for assistant work to finish before quitting or restarting Quillmark.");
  }
  bool exporting = m_editor && m_editor->exporting();
  for (const auto& [id, editor] : m_retainedEditors) exporting = exporting || editor->exporting();
  if (capturing() || isImportingFiles() || exporting) {
    co_return QStringLiteral(
        "Finish the current capture, import, or export before quitting or restarting Quillmark.");
  }
  if (m_editor) {
    m_editor->closeStyleUndoGroup();
    // With nothing in progress this would only redraw the whole canvas, and
    // the save's next step would wait behind that redraw.
    if (m_editor->canvas().hasActiveInteraction()) m_editor->canvas().finishInteraction();
  }
  // What every open editor shows now; saving must not outrun an edit.
  std::vector<std::pair<Uuid, std::int64_t>> shown;
  for (const auto& [id, editor] : m_retainedEditors) {
    shown.emplace_back(id, editor->captureDocument().revision());
  }
  if (m_editor) {
    shown.emplace_back(m_editor->captureDocument().id(), m_editor->captureDocument().revision());
  }

  QPointer<AppController> weak(this);
  std::shared_ptr<CaptureDocument> lastDocument =
      includeLastCapture ? m_lastCapture->trackedDocument() : nullptr;
  bool preserved = true;
  try {
    co_await preserveEditors(lastDocument);
  } catch (...) {
    preserved = false;
  }
  if (!weak) co_return std::nullopt;
  if (!preserved) {
    co_return QStringLiteral(
        "Quillmark could not save all retained images. Your editors stayed open.");
  }
  if (!lastDocument && m_editor && !m_editor->captureDocument().isCleanReview()) {
    m_lastCapture->track(m_editor->sharedDocument());
  }
  const std::shared_ptr<LastCaptureStore> store = m_lastCapture;
  const LastCaptureStore::SaveResult saved = co_await store->flush();
  if (!weak) co_return std::nullopt;
  if (!saved) {
    co_return QStringLiteral(
        "Quillmark could not save the current image and undo history. Your "
        "editor stayed open.\n\n") +
        QString::fromStdString(saved.error());
  }
  for (const auto& [id, revision] : shown) {
    bool found = m_editor && editorShowsRevision(*m_editor, id, revision);
    for (const auto& [retainedID, editor] : m_retainedEditors) {
      found = found || editorShowsRevision(*editor, id, revision);
    }
    if (!found) {
      co_return QStringLiteral(
          "Finish editing the current image, then try quitting or restarting "
          "again. Your editor stayed open.");
    }
  }
  co_return std::nullopt;
}

void AppController::quit() {
  if (terminateApplication) terminateApplication();
}

TerminateReply AppController::applicationShouldTerminate() {
  if (automationQuitRequest) {
    AutomationQuitRequest request = std::move(*automationQuitRequest);
    automationQuitRequest.reset();
    // The workspace saved everything before it asked; only quiet is checked.
    if (request.workspace && request.workspace->authorizeQuit(request.key) && nativeSideQuiet()) {
      cancelImports();
      return TerminateReply::now;
    }
    if (clearLaunchStopped) clearLaunchStopped();
    startTask([request]() -> Task<> {
      if (request.workspace)
        co_await request.workspace->cancelPendingQuit(request.key, assistantQuitRefused);
    });
    return TerminateReply::cancel;
  }

  QPointer<AppController> weak(this);
  startTask([weak]() -> Task<> {
    if (!weak) co_return;
    const std::optional<QString> message = co_await weak->prepareToQuit(0, false);
    if (!weak) co_return;
    if (message) {
      if (weak->updateAborted) weak->updateAborted();
      if (weak->clearLaunchStopped) weak->clearLaunchStopped();
      weak->m_termination.replyToShouldTerminate(false);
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
