// Share and Open in the default viewer: the document handed to another
// application as a temporary PNG file.
#include "app/chrome/HandCursorSegmentedControl.h"
#include "app/chrome/HandCursorSlider.h"
#include "app/editor/EditorWindow.h"
#include "app/editor/EditorWindowController.h"
#include "app/editor/ImageImportDropOverlay.h"
#include "app/editor/output/ClipboardExport.h"
#include "app/editor/output/TemporaryExportStore.h"
#include "app/model/CaptureDocument.h"
#include "app/render/ExportArtifact.h"
#include "platform/tasks/CancellationError.h"
#include "shared/automation/AutomationFailure.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>

#include <stdexcept>

namespace quillmark {

namespace {

// Scroll bars are ruled out first because QScrollBar derives from QAbstractSlider and would
// otherwise count as a control. Disabling a panel through disableControls thus leaves its scroll
// bars working.
bool isControl(const QWidget& view) {
  if (qobject_cast<const QScrollBar*>(&view)) return false;
  return qobject_cast<const QAbstractButton*>(&view) ||
         qobject_cast<const QAbstractSlider*>(&view) || qobject_cast<const QComboBox*>(&view) ||
         qobject_cast<const QLineEdit*>(&view) || qobject_cast<const QAbstractSpinBox*>(&view) ||
         qobject_cast<const HandCursorSlider*>(&view) ||
         qobject_cast<const HandCursorSegmentedControl*>(&view);
}

// A failure while writing the temporary file, for the alert.
struct ExportFileFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Rethrows the stored exception to learn its type, since an exception_ptr cannot be inspected
// directly. A std::exception gives its own message, while other types fall through to the general
// sentence. The pointer must not be null, which std::rethrow_exception does not allow.
QString failureText(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& failure) {
    return QString::fromUtf8(failure.what());
  } catch (...) {
  }
  return QStringLiteral("The image could not be encoded.");
}

}  // namespace

// Walks the widget tree depth first. Child widgets that are windows of their own, such as popups
// and dialogs, are skipped together with everything below them.
void disableControls(QWidget& view) {
  if (isControl(view)) view.setEnabled(false);
  for (QObject* child : view.children()) {
    if (auto* widget = qobject_cast<QWidget*>(child); widget && !widget->isWindow()) {
      disableControls(*widget);
    }
  }
}

// Sets the three hooks through which sharing reaches the desktop. The callers test each hook
// before use: an empty viewer hook means no viewer, an empty list hook no applications, and an
// empty launch hook the error "No application."
void EditorWindowController::installShare() {
  defaultImageViewer = [] { return DesktopApplications::defaultApplication("image/png"); };
  imageApplications = [] { return DesktopApplications::applications("image/png"); };
  launchApplication = [](const DesktopApplications::Application& application,
                         const QStringList& files) {
    return DesktopApplications::launch(application, files);
  };
}

// Renders and writes until the file matches the document, then returns its path. The caller takes
// over the file and must release it. A failed write throws ExportFileFailure; cancellation, or the
// controller going away, throws CancellationError. The weak pointer is tested after the render and
// after the write, because the controller can be destroyed while the coroutine is suspended.
Task<std::filesystem::path> EditorWindowController::writeCurrentExport(
    CancellationToken cancellation) {
  QPointer<EditorWindowController> weak(this);
  TemporaryExportStore& store = TemporaryExportStore::shared();
  for (;;) {
    const ExportArtifact artifact = co_await m_clipboardExport->renderCurrentSnapshot(cancellation);
    if (!weak) throw CancellationError();
    // The revision is noted before the write and compared after it. If it is 7 here and 8 once the
    // file is on disk, that file is dropped and the loop renders again.
    const std::int64_t revision = m_document->revision();
    const bool isScreenCapture = m_document->isScreenCapture();
    Expected<std::filesystem::path, FileError> written =
        co_await store.write(artifact.png, isScreenCapture);
    if (!written) throw ExportFileFailure(written.error().message);
    // The file already exists at this point, so it is handed back to the store before leaving. The
    // store is a shared object and needs no live controller.
    if (!weak) {
      store.releaseLater(written.value());
      throw CancellationError();
    }
    // A change made while the file was written makes it stale.
    if (!cancellation.isCancelled() && m_document->revision() == revision) {
      co_return written.value();
    }
    // Reached when the file is stale or the task was cancelled. The file is released first, so the
    // throw on the next line leaves nothing behind.
    co_await store.release(written.value());
    cancellation.throwIfCancelled();
  }
}

// Starts the export and then shows the picker. A sender that is not a button falls back to the
// toolbar's Share button. The exporting flag set here blocks a second run until presentSharePicker
// clears it on success, or the end of the task does after a failure or cancellation.
void EditorWindowController::share(QObject* sender) {
  QPointer<QAbstractButton> anchor = qobject_cast<QAbstractButton*>(sender);
  if (!anchor) anchor = m_shareButton;
  if (!anchor || m_exporting || m_closed) return;
  setExporting(true);
  QPointer<EditorWindowController> weak(this);
  m_exportTask = startTask([weak, anchor](CancellationToken token) -> Task<> {
    std::exception_ptr failure;
    try {
      if (weak) co_await weak->presentSharePicker(anchor, token);
      co_return;
    } catch (const CancellationError&) {
    } catch (...) {
      failure = std::current_exception();
    }
    // Cancellation leaves the failure empty, so it ends quietly; other errors are shown if the
    // window is still visible.
    if (!weak) co_return;
    if (failure && weak->m_window && weak->m_window->isVisible()) {
      showAlert(failureText(failure), weak->m_window.get());
    }
    weak->setExporting(false);
  });
}

// Builds the menu of applications once the file is written. The button may have gone during the
// wait, and without it the menu has no place to open, so the file is released and the task ends as
// cancelled.
Task<> EditorWindowController::presentSharePicker(QPointer<QAbstractButton> anchor,
                                                  CancellationToken cancellation) {
  QPointer<EditorWindowController> weak(this);
  const std::filesystem::path file = co_await writeCurrentExport(cancellation);
  if (!weak || !anchor) {
    TemporaryExportStore::shared().releaseLater(file);
    throw CancellationError();
  }
  // From here finishSharing releases the file, so every way out of the menu has to lead there.
  m_sharedURL = file;
  auto* picker = new QMenu(m_window.get());
  picker->setAttribute(Qt::WA_DeleteOnClose);
  m_sharingPicker = picker;
  m_previewService.reset();
  const QStringList files{QString::fromStdString(file.string())};

  // The default viewer first, then the desktop's other applications for PNG.
  const std::optional<DesktopApplications::Application> viewer =
      defaultImageViewer ? defaultImageViewer() : std::nullopt;
  if (viewer) {
    m_previewService = viewer;
    QAction* preview = picker->addAction(viewer->icon(), QStringLiteral("Open in Image Viewer"));
    QObject::connect(preview, &QAction::triggered, picker, [weak, file, viewer] {
      if (weak) weak->openSharedFileInPreview(file, *viewer);
    });
  }
  const std::vector<DesktopApplications::Application> others =
      imageApplications ? imageApplications() : std::vector<DesktopApplications::Application>{};
  bool separated = false;
  for (const DesktopApplications::Application& application : others) {
    // The default viewer already has its own entry at the top, so it is not listed twice.
    if (viewer && application.id == viewer->id) continue;
    if (viewer && !separated) {
      picker->addSeparator();
      separated = true;
    }
    QAction* service = picker->addAction(application.icon(), application.name);
    QObject::connect(service, &QAction::triggered, picker, [weak, application, files] {
      if (!weak) return;
      const std::optional<QString> failed =
          weak->launchApplication ? weak->launchApplication(application, files)
                                  : std::optional<QString>(QStringLiteral("No application."));
      if (failed) {
        weak->presentShareError(*failed);
      } else {
        weak->finishSharing();
      }
    });
  }
  if (picker->isEmpty()) {
    QAction* none = picker->addAction(QStringLiteral("No Sharing Services"));
    none->setEnabled(false);
  }
  // Dismissed without a choice: sharing ends. A choice is delivered after the
  // menu hides, so the check waits for the next pass of the loop.
  QObject::connect(picker, &QMenu::aboutToHide, picker, [weak, picker = QPointer<QMenu>(picker)] {
    QTimer::singleShot(0, [weak, picker] {
      if (weak && weak->m_sharingPicker && weak->m_sharingPicker.data() == picker.data()) {
        weak->finishSharing();
      }
    });
  });
  QObject::connect(picker, &QMenu::triggered, picker, [weak](QAction*) {
    // The service reports; the dismissal check above must not end sharing.
    if (weak) weak->m_sharingPicker = nullptr;
  });
  picker->popup(anchor->mapToGlobal(QPoint(0, anchor->height())));
  // popup returns at once, so the editor becomes usable again while the menu is still open.
  setExporting(false);
}

// Runs the launch as an export task, with the editor marked as exporting meanwhile. Sharing is
// finished whether or not the launch worked.
void EditorWindowController::openSharedFileInPreview(
    const std::filesystem::path& file, const DesktopApplications::Application& viewer) {
  setExporting(true);
  QPointer<EditorWindowController> weak(this);
  m_exportTask = startTask([weak, file, viewer]() -> Task<> {
    if (!weak) co_return;
    const std::optional<QString> failed =
        weak->launchApplication
            ? weak->launchApplication(viewer, {QString::fromStdString(file.string())})
            : std::optional<QString>(QStringLiteral("No application."));
    if (failed && weak->m_window && weak->m_window->isVisible()) {
      showAlert(*failed, weak->m_window.get());
    }
    weak->finishSharing();
    weak->setExporting(false);
  });
}

// The automation counterpart of the menu entry: it shows no alert and reports through exceptions
// instead. The viewer is looked up before rendering, so a desktop without one fails before a file
// is written.
Task<> EditorWindowController::openInPreview(CancellationToken cancellation) {
  const std::optional<DesktopApplications::Application> viewer =
      defaultImageViewer ? defaultImageViewer() : std::nullopt;
  if (isBusy() || !viewer) {
    throw AutomationFailure("DOCUMENT_BUSY",
                            "Finish the native interaction and ensure Preview is installed.",
                            Committed::no, Retryable::no);
  }
  QPointer<EditorWindowController> weak(this);
  setExporting(true);
  std::filesystem::path file;
  try {
    file = co_await writeCurrentExport(cancellation);
  } catch (...) {
    // On failure no path was returned, so there is no file to release here, just the flag to clear
    // before the error goes on to the caller.
    if (weak) weak->setExporting(false);
    throw;
  }
  const std::optional<QString> failed =
      weak && weak->launchApplication
          ? weak->launchApplication(*viewer, {QString::fromStdString(file.string())})
          : std::optional<QString>(QStringLiteral("No application."));
  // Released for later rather than at once, since the launched viewer still has to read the file.
  // This happens before the failure check, so a failed launch gives the file back too.
  TemporaryExportStore::shared().releaseLater(file);
  if (weak) weak->setExporting(false);
  if (failed) throw ExportFileFailure(failed->toStdString());
}

QMenu* EditorWindowController::sharingPicker() const {
  return qobject_cast<QMenu*>(m_sharingPicker.data());
}

// Can be called repeatedly: the path is cleared after its release, so a second call releases
// nothing.
void EditorWindowController::finishSharing() {
  if (m_sharedURL) TemporaryExportStore::shared().releaseLater(*m_sharedURL);
  m_sharedURL.reset();
  m_sharingPicker = nullptr;
  m_previewService.reset();
}

void EditorWindowController::presentShareError(const QString& error) {
  finishSharing();
  if (m_window && m_window->isVisible()) showAlert(error, m_window.get());
}

}  // namespace quillmark
