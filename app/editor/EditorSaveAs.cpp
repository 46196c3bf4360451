// Save As: the save dialog with the export form, then the file written with
// the form's choices; and the editor's way to the help window.
#include "app/editor/EditorWindow.h"
#include "app/editor/EditorWindowController.h"
#include "app/editor/ImageImportDropOverlay.h"
#include "app/editor/output/ClipboardExport.h"
#include "app/editor/output/EditorExportOptions.h"
#include "app/editor/output/SavePanel.h"
#include "app/editor/output/SaveScreenshotDialog.h"
#include "app/editor/output/SavedImageFile.h"
#include "app/model/CaptureDocument.h"
#include "app/render/ExportArtifact.h"
#include "app/settings/AppSettings.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/tasks/Background.h"
#include "platform/tasks/CancellationError.h"

#include <QPointer>

namespace quillmark {

void EditorWindowController::installSaveAs() {
  presentSavePanel = [](SavePanel& panel, QWidget& window, SavePanelCompletion completion) {
    auto* form = dynamic_cast<EditorExportOptions*>(panel.accessoryView.data());
    if (!form) {
      // Without an export form this answers as a cancelled dialog does, so saveAs's callback still
      // runs and the busy flag is released.
      completion(std::nullopt);
      return;
    }
    // The completion keeps the dialog, and with it the panel and the form,
    // until the dialog has reported.
    auto dialog = std::shared_ptr<SaveScreenshotDialog>(
        new SaveScreenshotDialog(&window, panel, *form),
        [](SaveScreenshotDialog* ended) { ended->deleteLater(); });
    // saveAs creates the panel without a parent; from here on the dialog owns it and takes it
    // along when it goes.
    panel.setParent(dialog.get());
    // The dialog holds a callback that holds the dialog, and dialog.reset() breaks that cycle. It
    // comes after completion, because performSave still reads the form's choices there. The
    // deleter uses deleteLater since the dialog is then still in its own call.
    dialog->begin([dialog, completion](std::optional<std::filesystem::path> url) mutable {
      completion(std::move(url));
      dialog.reset();
    });
  };
}

void EditorWindowController::saveAs() {
  if (m_exporting || !m_window) return;
  // Held from here through the dialog, the rendering and the writing; performSave releases it.
  setExporting(true);
  auto* panel = new SavePanel;
  panel->title = QStringLiteral("Save Screenshot");
  panel->prompt = QStringLiteral("Save Image");
  panel->nameFieldStringValue = EditorExportOptions::defaultFileName(
      m_document->displayName(), std::chrono::system_clock::now());
  panel->allowedFormat = RasterExportFormat::png;
  panel->canCreateDirectories = true;
  panel->extensionHidden = false;
  auto* form = new EditorExportOptions(panel, m_document->snapshot());
  panel->accessoryView = form;
  QPointer<EditorWindowController> weak(this);
  QPointer<EditorExportOptions> weakForm(form);
  presentSavePanel(*panel, *m_window, [weak, weakForm](std::optional<std::filesystem::path> url) {
    if (weak) {
      weak->performSave(std::move(url), weakForm);
    } else if (weakForm) {
      // With the editor gone performSave cannot run, so the form's preview and folder access are
      // ended here.
      weakForm->cancelPreview();
      weakForm->endFolderAccess();
    }
  });
}

void EditorWindowController::performSave(std::optional<std::filesystem::path> url,
                                         QPointer<EditorExportOptions> form) {
  if (form) form->cancelPreview();
  // A cancelled dialog arrives as an empty url and ends here, with the folder access given up and
  // the editor free again.
  if (m_closed || !url) {
    if (form) form->endFolderAccess();
    setExporting(false);
    return;
  }
  // The form's choices are copied before the task starts, so the background write does not touch a
  // widget. If the form is already gone, the defaults of SavedImageChoices apply.
  SavedImageChoices choices;
  if (form) {
    choices.format = form->format();
    choices.quality = form->quality();
    choices.sizing = form->sizing();
    choices.metadata = form->removesMetadata() ? RasterMetadata::remove : RasterMetadata::keep;
  }
  QPointer<EditorWindowController> weak(this);
  const std::filesystem::path file = *url;
  m_exportTask = startTask([weak, form, file, choices](CancellationToken token) -> Task<> {
    std::optional<QString> failure;
    try {
      if (!weak) co_return;
      const ExportArtifact artifact =
          co_await weak->m_clipboardExport->renderCurrentSnapshot(token);
      // The editor may have been destroyed while the rendering was awaited, so the weak pointer is
      // tested again before the document is read.
      if (!weak) co_return;
      const bool isScreenCapture = weak->m_document->isScreenCapture();
      UserDefaults* const defaults = &weak->m_settings.defaults();
      // This runs in the background and therefore captures values and not the controller. The
      // defaults go in as a plain pointer and have to outlive the write.
      const auto write = [png = artifact.png, file, choices, isScreenCapture, token, defaults] {
        // Remembered first: the next start cleans up after a write killed here.
        rememberSaveAsFolder(*defaults, file);
        return writeSavedImage(png, file, choices, isScreenCapture, token);
      };
      const Expected<void, QString> written = co_await runInBackground(write);
      // Checked before the result is looked at: a cancelled save neither renames the document nor
      // reports a write error. The empty handler below then leads on to the common clean-up
      // without an alert.
      token.throwIfCancelled();
      if (!written) {
        failure = written.error();
      } else if (weak && !weak->m_closed) {
        // The document takes the file's name with its extension, so saving to /tmp/shot.png makes
        // it "shot.png".
        weak->m_document->setDisplayName(QString::fromStdString(file.filename().string()));
        weak->refreshWindowTitle();
      }
    } catch (const CancellationError&) {
    } catch (const RenderFailure& render) {
      failure = QString::fromUtf8(render.what());
    }
    // Success, failure and a caught cancellation all come through here. The alert needs a visible
    // window to attach to; without one the failure is not shown.
    if (form) form->endFolderAccess();
    if (!weak) co_return;
    if (failure && weak->m_window && weak->m_window->isVisible()) {
      showAlert(*failure, weak->m_window.get());
    }
    weak->setExporting(false);
  });
}

void EditorWindowController::showHelp() {
  if (m_exporting || !m_window) return;
  if (onShowHelp) onShowHelp(*m_window);
}

}  // namespace quillmark
