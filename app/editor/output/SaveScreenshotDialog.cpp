/*
 * Puts the export form into a sheet on the editor and turns its buttons into one answer, a file
 * path or nothing. confirmSave and pickFolder raise m_choosing, ask their question on a second
 * sheet through a replaceable presenter, and lower the flag when the answer arrives. Results go to
 * finish, which does nothing while a sheet is still attached, so the answer callbacks close that
 * sheet first. Callbacks hold a guarded pointer and test m_finished, because an answer can arrive
 * after the dialog is over or destroyed.
 */
#include "app/editor/output/SaveScreenshotDialog.h"

#include "app/chrome/HandCursorSegmentedControl.h"
#include "app/chrome/HandCursorSlider.h"
#include "app/editor/output/EditorExportOptions.h"
#include "app/editor/output/ExportFormViews.h"
#include "app/editor/output/SavePanel.h"
#include "platform/tasks/Background.h"
#include "platform/tasks/Task.h"
#include "platform/window/WindowSheets.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace quillmark {

namespace {

// Ends a dialog with a URL when it was accepted, else with nothing.
void finishWithSelection(QFileDialog& dialog, SaveScreenshotDialog::Completion completion) {
  QPointer<QFileDialog> weak(&dialog);
  // The picker is both sender and context, so the connection goes when it does. Accepting with an
  // empty selection counts as no choice.
  QObject::connect(&dialog, &QDialog::finished, &dialog, [weak, completion](int result) {
    if (result == QDialog::Accepted && weak && !weak->selectedFiles().isEmpty()) {
      completion(std::filesystem::path(weak->selectedFiles().front().toStdString()));
    } else {
      completion(std::nullopt);
    }
  });
}

// Whether the keyboard is with `window` or a window on it, or, as between
// one window closing and the next taking the keyboard, with none of ours.
bool holdsKeyboard(const QWidget& window) {
  // Climbs from the active window through its parents: a picker parented to `window` reaches it
  // and counts, while the editor beneath does not. With no active window the loop is skipped and
  // the last line answers true.
  for (const QWidget* active = QApplication::activeWindow(); active;
       active = active->parentWidget()) {
    if (active == &window) return true;
  }
  return QApplication::activeWindow() == nullptr;
}

}  // namespace

SaveScreenshotPanel::SaveScreenshotPanel(QWidget* parent) : QDialog(parent) {}

// QDialog sends Escape here. The base method is not called, since it would close the window before
// finish has agreed.
void SaveScreenshotPanel::reject() {
  // The dialog decides whether and when the window goes.
  if (onCancel) onCancel();
}

void SaveScreenshotPanel::closeEvent(QCloseEvent* event) {
  // Refusing the event keeps the window up; finish hides it if it accepts the cancellation.
  event->ignore();
  if (onCancel) onCancel();
}

int SaveScreenshotDialog::dialogWidth(std::optional<int> visibleWidth) {
  // A 30-pixel margin on both sides, capped at 960: a visible width of 1000 gives 940, and from
  // 1020 upwards the cap holds. With no screen, 1280 - 60 = 1220 is capped to 960.
  return std::min(visibleWidth.value_or(1280) - 60, 960);
}

QFileDialog* SaveScreenshotDialog::makeFolderPicker(const std::filesystem::path& directory,
                                                    QWidget* parent) {
  auto* picker = new QFileDialog(parent, QStringLiteral("Choose where to save your screenshot."),
                                 QString::fromStdString(directory.string()));
  // Comes first because Qt wants this option set before the dialog's other properties.
  picker->setOption(QFileDialog::DontUseNativeDialog);
  picker->setFileMode(QFileDialog::Directory);
  // Qt honours this option only in Directory mode, so it goes with the line above.
  picker->setOption(QFileDialog::ShowDirsOnly);
  picker->setLabelText(QFileDialog::Accept, QStringLiteral("Choose Folder"));
  // The picker deletes itself once closed, so nobody may keep a plain pointer to it beyond that.
  picker->setAttribute(Qt::WA_DeleteOnClose);
  return picker;
}

QFileDialog* SaveScreenshotDialog::makeFilePicker(const SavePanel& panel, QWidget* parent) {
  auto* picker = new QFileDialog(parent, panel.title);
  picker->setOption(QFileDialog::DontUseNativeDialog);
  // In this mode QFileDialog itself asks before an existing file is overwritten, which is why
  // confirmSave passes its answer on without calling confirmReplacement.
  picker->setAcceptMode(QFileDialog::AcceptSave);
  // AnyFile lets the user accept a name that does not exist yet.
  picker->setFileMode(QFileDialog::AnyFile);
  if (panel.directory) picker->setDirectory(QString::fromStdString(panel.directory->string()));
  picker->setNameFilter(panel.allowedFormat == RasterExportFormat::jpeg
                            ? QStringLiteral("JPEG image (*.jpg *.jpeg)")
                            : QStringLiteral("PNG image (*.png)"));
  picker->selectFile(panel.nameFieldStringValue);
  picker->setLabelText(QFileDialog::Accept, panel.prompt);
  picker->setAttribute(Qt::WA_DeleteOnClose);
  return picker;
}

// The panel is kept as a plain pointer and must outlive this dialog; the form and windows are
// guarded and may go first.
SaveScreenshotDialog::SaveScreenshotDialog(QWidget* parent, SavePanel& panel,
                                           EditorExportOptions& form)
    : m_parent(parent), m_panel(&panel), m_form(&form) {
  QScreen* screen =
      parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen();
  const std::optional<int> visible =
      screen ? std::optional<int>(screen->availableGeometry().width()) : std::nullopt;
  m_window = new SaveScreenshotPanel(parent);
  m_window->setWindowTitle(QStringLiteral("Save Screenshot"));
  m_window->setFixedSize(dialogWidth(visible), EditorExportOptions::formHeight);
  // Closing must not delete the window: finish still uses it, and the destructor disposes of it.
  m_window->setAttribute(Qt::WA_DeleteOnClose, false);

  // The form leaves the panel's accessory view and fills the window.
  panel.accessoryView = nullptr;
  auto* layout = new QVBoxLayout(m_window);
  layout->setContentsMargins(0, 0, 0, 0);
  // From here the window owns the form as its child, and deletes it too unless it is given another
  // parent first.
  form.setParent(m_window);
  // Lets the form shrink to the fixed width of the window, which is below 960 on a narrow screen.
  form.setMinimumWidth(0);
  layout->addWidget(&form);
  // Made as a window of its own, the form stays hidden once reparented.
  form.show();
  form.saveControl().setDefault(true);

  // The form and the window can outlive this object, as the destructor only schedules the window's
  // deletion, so their callbacks must not hold a bare `this`.
  QPointer<SaveScreenshotDialog> weak(this);
  form.onSave = [weak] {
    if (weak) weak->confirmSave();
  };
  form.onCancel = [weak] {
    if (weak) weak->finish(std::nullopt);
  };
  form.onChooseFolder = [weak] {
    if (weak) weak->pickFolder();
  };
  m_window->onCancel = [weak] {
    if (weak) weak->finish(std::nullopt);
  };

  presentFolderPicker = [](QFileDialog& picker, QWidget& window, Completion completion) {
    // Connected before the sheet is shown, so that no result can be missed.
    finishWithSelection(picker, std::move(completion));
    WindowSheets::begin(window, picker);
  };
  presentFilePicker = [](SavePanel& savePanel, QWidget& window, Completion completion) {
    QFileDialog* picker = makeFilePicker(savePanel, &window);
    finishWithSelection(*picker, std::move(completion));
    WindowSheets::begin(window, *picker);
  };
  confirmReplacement = [](const std::filesystem::path& target, QWidget& window,
                          std::function<void(bool)> answer) {
    auto* alert = new QMessageBox(&window);
    alert->setIcon(QMessageBox::Warning);
    alert->setText(
        QStringLiteral("Replace “%1”?").arg(QString::fromStdString(target.filename().string())));
    alert->setInformativeText(QStringLiteral(
        "A file with this name already exists in this folder. Replacing it overwrites its "
        "contents."));
    QPushButton* replace = alert->addButton(QStringLiteral("Replace"), QMessageBox::AcceptRole);
    QPushButton* cancel = alert->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    // Return cancels: replacing must be chosen on purpose.
    alert->setDefaultButton(cancel);
    alert->setEscapeButton(cancel);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<QMessageBox> weakAlert(alert);
    // Only a click on Replace answers true; Escape or closing the alert answers false. `replace`
    // is merely compared, never dereferenced.
    QObject::connect(alert, &QDialog::finished, alert, [weakAlert, replace, answer](int) {
      answer(weakAlert && weakAlert->clickedButton() == replace);
    });
    WindowSheets::begin(window, *alert);
  };
}

SaveScreenshotDialog::~SaveScreenshotDialog() {
  // Deferred, because the dialog may be destroyed from within a callback of this very window. The
  // pointer is null if the parent has already deleted it.
  if (m_window) m_window->deleteLater();
}

void SaveScreenshotDialog::begin(Completion completion) {
  // With the editor or window gone nothing can be shown, so the caller gets its answer at once.
  if (!m_parent || !m_window) {
    completion(std::nullopt);
    return;
  }
  // Stored before the sheet appears, so that finish has it however soon it is called.
  m_completion = std::move(completion);
  WindowSheets::begin(*m_parent, *m_window);
  if (m_form) {
    m_form->nameControl().setFocus();
    m_form->nameControl().selectAll();
  }
}

void SaveScreenshotDialog::closeAttachedSheets() {
  if (!m_window) return;
  if (QDialog* sheet = WindowSheets::attachedSheet(*m_window)) sheet->close();
}

// A folder the user confirmed leads to the existence check and, for a taken name, the replace
// question; otherwise the file picker settles both folder and name.
void SaveScreenshotDialog::confirmSave() {
  if (m_finished || m_choosing) return;
  if (!m_form || !m_form->hasValidFileName()) return;
  if (!m_window) return;
  // Must precede the reads of nameFieldStringValue below, which would otherwise see an older name.
  m_form->syncPanelFileName();
  // Raised before the background check, so a second press of Save during it is turned away.
  setChoosing(true);
  QPointer<SaveScreenshotDialog> weak(this);
  if (m_form->directoryWasChosen()) {
    const std::filesystem::path target =
        m_form->destinationFolder() / m_panel->nameFieldStringValue.toStdString();
    startTask([weak, target]() -> Task<> {
      const auto exists = [](const std::filesystem::path& file) {
        std::error_code error;
        // Looks at the link itself: a link whose target is missing still occupies the name.
        return std::filesystem::exists(std::filesystem::symlink_status(file, error));
      };
      const bool taken = co_await runInBackground(exists, target);
      // The sheet can be cancelled while the check runs, so everything is tested again after the
      // wait.
      if (!weak || weak->m_finished || !weak->m_window) co_return;
      if (!taken) {
        weak->setChoosing(false);
        weak->finish(target);
        co_return;
      }
      weak->confirmReplacement(target, *weak->m_window, [weak, target](bool replace) {
        if (!weak || weak->m_finished) return;
        weak->closeAttachedSheets();
        weak->setChoosing(false);
        // A refusal leaves the sheet open with its controls enabled again, so the user can change
        // the name.
        if (replace) weak->finish(target);
      });
    });
    return;
  }
  m_panel->directory = m_form->destinationFolder();
  presentFilePicker(*m_panel, *m_window, [weak](std::optional<std::filesystem::path> url) {
    if (!weak || weak->m_finished) return;
    weak->closeAttachedSheets();
    weak->setChoosing(false);
    if (url) weak->finish(*url);
  });
}

void SaveScreenshotDialog::pickFolder() {
  if (m_finished || m_choosing || !m_window || !m_form) return;
  setChoosing(true);
  QFileDialog* picker = makeFolderPicker(m_form->destinationFolder(), m_window);
  QPointer<SaveScreenshotDialog> weak(this);
  presentFolderPicker(*picker, *m_window, [weak](std::optional<std::filesystem::path> url) {
    if (!weak || weak->m_finished) return;
    weak->closeAttachedSheets();
    weak->setChoosing(false);
    // Dismissing the picker leaves the form's folder as it was.
    if (url && weak->m_form) weak->m_form->useFolder(*url);
  });
}

void SaveScreenshotDialog::setChoosing(bool choosing) {
  m_choosing = choosing;
  if (!m_form) return;
  EditorExportOptions& form = *m_form;
  // Lowering the flag does not simply enable Save: the name must still be valid.
  form.saveControl().setEnabled(!choosing && form.hasValidFileName());
  for (QWidget* control :
       {static_cast<QWidget*>(&form.nameControl()), static_cast<QWidget*>(&form.changeControl()),
        static_cast<QWidget*>(&form.folderControl()), static_cast<QWidget*>(&form.formatControl()),
        static_cast<QWidget*>(&form.sizeControl()), static_cast<QWidget*>(&form.paddingControl()),
        static_cast<QWidget*>(&form.metadataControl())}) {
    control->setEnabled(!choosing);
  }
  // Quality applies to JPEG only, so with PNG the slider stays disabled after the question too.
  form.qualityControl().setEnabled(!choosing && form.format() == RasterExportFormat::jpeg);
}

void SaveScreenshotDialog::finish(std::optional<std::filesystem::path> url) {
  if (m_finished || !m_window) return;
  // Returns without reporting or setting m_finished, so a later call can still finish.
  if (WindowSheets::hasAttachedSheet(*m_window)) return;
  // Set before the steps below, so that a call to finish arising from them returns at once.
  m_finished = true;
  m_chosenURL = url;
  if (m_form) {
    m_form->cancelPreview();
    // With a file chosen, folder access is not ended here, as the file has yet to be written.
    if (!url) m_form->endFolderAccess();
  }
  m_window->onCancel = nullptr;
  // When the file picker and this window close together, the X11 window
  // manager can leave the keyboard with no window at all; the editor asks
  // for it back unless another of our windows has it (the window manager
  // refuses the request while another program holds the keyboard).
  const bool keyboardWasHere = holdsKeyboard(*m_window);
  m_window->hide();
  m_window->done(url ? QDialog::Accepted : QDialog::Rejected);
  if (keyboardWasHere && m_parent && m_parent->isVisible()) m_parent->activateWindow();
  // Moved out and cleared so that it runs once. It is called last, from a local, because the
  // caller may destroy this dialog inside it.
  if (Completion completion = std::move(m_completion)) {
    m_completion = nullptr;
    completion(m_chosenURL);
  }
}

// Valid only while the form exists; the guarded pointer is not tested here.
EditorExportOptions& SaveScreenshotDialog::form() const { return *m_form; }

}  // namespace quillmark
