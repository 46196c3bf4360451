// Copy and Copy + Close of the editor, over the output unit.
#include "app/canvas/AnnotationCanvas.h"
#include "app/canvas/CanvasContainer.h"
#include "app/editor/EditorWindow.h"
#include "app/editor/EditorWindowController.h"
#include "app/editor/ImageImportDropOverlay.h"
#include "app/editor/output/ClipboardExport.h"
#include "app/editor/output/CopyConfirmationToast.h"
#include "app/editor/output/Pasteboard.h"
#include "app/editor/output/ScreenshotFolderAccess.h"
#include "app/model/CaptureDocument.h"
#include "app/model/CaptureUndoManager.h"
#include "app/render/ExportPipeline.h"

#include "platform/tasks/Completion.h"
#include "platform/tasks/MainThread.h"

#include <QApplication>
#include <QFileDialog>
#include <QPointer>
#include <QUrl>

namespace quillmark {

namespace {

// The desktop clipboard, one per process so its change counter sees every
// change.
Pasteboard& generalPasteboard() {
  // The object is created on the first call and never deleted, so no destructor runs at process
  // exit and a reference to it stays valid until the end.
  static SystemPasteboard* pasteboard = new SystemPasteboard;
  return *pasteboard;
}

}  // namespace

// The pipeline and the folder access are created before the export object because both are
// dereferenced for its constructor. This must run before copyScreenshot() or commitScreenshot(),
// which use m_clipboardExport without a null check.
void EditorWindowController::installCopy() {
  m_pipeline = std::make_unique<ExportPipeline>();
  QPointer<EditorWindowController> weak(this);
  ClipboardExport::Hooks hooks;
  // While the controller lives, the hook returns its current document, even if that has been
  // replaced since. Once it is gone, this strong reference still gives callers the document from
  // installation time.
  std::shared_ptr<CaptureDocument> shown = m_document;
  hooks.document = [weak, shown] { return weak ? weak->m_document : shown; };
  hooks.finishInteraction = [weak] {
    if (weak) weak->finishInteractions();
  };
  hooks.window = [weak]() -> QWidget* { return weak ? weak->m_window.get() : nullptr; };
  hooks.closeWindow = [weak] {
    if (weak) weak->closeEditor();
  };
  // A destroyed controller counts as closed and busy but not as exporting, so a caller that
  // outlives it still gets a definite answer from each hook.
  hooks.closed = [weak] { return !weak || weak->m_closed; };
  hooks.exporting = [weak] { return weak && weak->m_exporting; };
  hooks.setExporting = [weak](bool exporting) {
    if (weak) weak->setExporting(exporting);
  };
  hooks.busy = [weak] { return !weak || weak->isBusy(); };
  hooks.showAlert = [weak](const QString& text) {
    if (weak) showAlert(text, weak->m_window.get());
  };
  hooks.showCopyConfirmation = [](QScreen* screen, Appearance appearance) {
    CopyConfirmationToast::shared().show(screen, appearance);
  };
  m_screenshotFolder = std::make_unique<ScreenshotFolderAccess>(m_settings.defaults());
  m_screenshotFolder->presentFolderPanel =
      [](std::filesystem::path suggested, QWidget* window,
         CancellationToken cancellation) -> Task<std::optional<std::filesystem::path>> {
    if (!window || cancellation.isCancelled()) co_return std::nullopt;
    QPointer<QFileDialog> panel = ScreenshotFolderAccess::makeFolderPanel(suggested, window);
    Completion<std::optional<std::filesystem::path>> chosen;
    // The registration is a local of the coroutine and so lasts until the wait below has ended.
    // The callback hops to the main thread because widgets may only be touched there, and the
    // dialog may already be deleted when it runs.
    const CancellationRegistration dismiss = cancellation.onCancel([panel] {
      runOnMainThread([panel] {
        if (panel) panel->reject();
      });
    });
    beginPanel(
        *window,
        [chosen](std::optional<QUrl> url) {
          // Both branches complete the wait: a missing or non-local URL gives an empty result
          // rather than leaving the coroutine suspended.
          if (url && url->isLocalFile()) {
            chosen.succeed(std::filesystem::path(url->toLocalFile().toStdString()));
          } else {
            chosen.succeed(std::nullopt);
          }
        },
        *panel);
    co_return co_await chosen.wait();
  };
  m_clipboardExport = std::make_unique<ClipboardExport>(
      *m_pipeline, m_settings, generalPasteboard(), *m_screenshotFolder, std::move(hooks));
  // The window's copy key is Copy + Close.
  m_window->copyImage = [weak] {
    if (weak && !weak->m_exporting) weak->commitScreenshot();
  };
}

void EditorWindowController::copyScreenshot() {
  m_clipboardExport->copyScreenshot();
}

void EditorWindowController::commitScreenshot() {
  m_clipboardExport->commitScreenshot();
}

bool EditorWindowController::isBusy() const {
  if (m_automationFullscreenTransition) return true;
  // A sheet or dialog of the window is up.
  for (QWidget* child : m_window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    // Ordinary embedded widgets are direct children too, so isWindow() picks out the dialogs, and
    // a hidden dialog that still exists does not count.
    if (child->isWindow() && child->isVisible()) return true;
  }
  if (m_exporting || isImporting()) return true;
  if (m_fileOpenPanel) return true;
  if (m_container->isInteracting()) return true;
  // A grouping level above zero means an undo group is still open, so the current edit is not yet
  // complete.
  if (m_styleUndoOpen || m_document->undo().groupingLevel() > 0) return true;
  // A text field is being edited.
  return EditorWindow::isTextView(m_window->focusWidget());
}

}  // namespace quillmark
