/*
 * Gives the assistant bridge defaults for its replaceable closures and keeps the small bookkeeping
 * for capture brackets and listed sources. The login item, folder panel and file writer start with
 * real implementations, while the document queries answer empty and shortcut registration throws
 * until the application supplies its own. Callers go through the closure members, so replacing one
 * also changes the code that uses it: the default setLoginEnabled asks whichever loginStatus is
 * set at that moment. The constructor fetches the desktop clipboard, so the Qt application must
 * exist before a bridge is made.
 */
#include "app/automation/native/AutomationNative.h"

#include "app/automation/native/AutomationOutput.h"
#include "app/automation/native/LoginStatus.h"
#include "app/automation/native/NativeErrors.h"
#include "app/editor/import/ImportPasteboard.h"
#include "app/editor/output/Pasteboard.h"
#include "app/model/CaptureDocument.h"
#include "app/settings/CaptureShortcut.h"
#include "app/settings/LoginItem.h"
#include "platform/tasks/Background.h"
#include "platform/tasks/Completion.h"
#include "shared/automation/AutomationFailure.h"

#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>

#include <algorithm>
#include <vector>

namespace quillmark {

namespace {

// The desktop clipboard, made on first use (it needs the application).
Pasteboard& systemPasteboard() {
  // Held through a pointer that is never deleted, so no destructor runs during static cleanup at
  // exit, when the application object may be gone.
  static SystemPasteboard* pasteboard = new SystemPasteboard();
  return *pasteboard;
}

// A window-modal, non-native directory panel on `window`.
Task<std::optional<std::filesystem::path>> runFolderPanel(QWidget* window) {
  QPointer<QFileDialog> panel = new QFileDialog(window);
  // Closing must not delete the panel: the finished handler still reads the selection and then
  // deletes it.
  panel->setAttribute(Qt::WA_DeleteOnClose, false);
  // The message row below goes into Qt's own dialog layout, which a native panel would not show.
  panel->setOption(QFileDialog::DontUseNativeDialog, true);
  panel->setOption(QFileDialog::ShowDirsOnly, true);
  panel->setFileMode(QFileDialog::Directory);
  panel->setAcceptMode(QFileDialog::AcceptOpen);
  panel->setWindowTitle(QStringLiteral("Assistant Export Folder"));
  panel->setLabelText(QFileDialog::Accept, QStringLiteral("Allow Exports"));
  panel->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
  panel->setDirectory(QDir::home());
  // The panel has no message line of its own: the message goes in a row
  // added above its grid, every other row moving down by one.
  auto* message = new QLabel(
      QStringLiteral("Allow requested image and connection-diagnostics exports to this folder. "
                     "Existing files will not be overwritten."),
      panel);
  message->setObjectName(QStringLiteral("exportFolderMessage"));
  message->setWordWrap(true);
  if (auto* grid = qobject_cast<QGridLayout*>(panel->layout())) {
    struct Placed {
      QLayoutItem* item;
      int row, column, rowSpan, columnSpan;
    };
    std::vector<Placed> placed;
    while (grid->count() > 0) {
      Placed entry{};
      // The position must be read before takeAt, which removes the item and moves the next one to
      // index 0. An item found at row 2 goes back at row 3.
      grid->getItemPosition(0, &entry.row, &entry.column, &entry.rowSpan, &entry.columnSpan);
      entry.item = grid->takeAt(0);
      placed.push_back(entry);
    }
    const int columns = std::max(1, grid->columnCount());
    for (const Placed& entry : placed)
      grid->addItem(entry.item, entry.row + 1, entry.column, entry.rowSpan, entry.columnSpan);
    grid->addWidget(message, 0, 0, 1, columns);
  }
  // The answer once the user ends the panel; a panel that goes with its
  // window answers as a cancelled one.
  Completion<std::optional<std::filesystem::path>> answer;
  QObject::connect(panel, &QDialog::finished, panel, [panel, answer](int result) {
    std::optional<std::filesystem::path> chosen;
    if (result == QDialog::Accepted && !panel->selectedFiles().isEmpty())
      chosen = std::filesystem::path(panel->selectedFiles().constFirst().toStdString());
    answer.succeed(std::move(chosen));
    panel->deleteLater();
  });
  // The deleteLater above leads here too after a normal answer, so the first value given to the
  // completion has to be the one that counts.
  QObject::connect(panel, &QObject::destroyed, [answer] { answer.succeed(std::nullopt); });
  // open() returns at once, so both handlers are connected before it and the coroutine then waits
  // without blocking the event loop.
  panel->open();
  co_return co_await answer.wait();
}

}  // namespace

AutomationNative::AutomationNative(CaptureService& captureService, AppSettings& settingsStore)
    : capture(captureService),
      settings(settingsStore),
      beginCapture([] {}),
      endCapture([] {}),
      documents([] { return std::vector<std::shared_ptr<CaptureDocument>>(); }),
      currentDocumentID([] { return std::optional<Uuid>(); }),
      lastCaptureDocumentID([] { return std::optional<Uuid>(); }),
      registerShortcuts([](const CaptureShortcut&, const CaptureShortcut&) {
        // updatePreferences catches this before it stores anything and reports SETTINGS_FAILED.
        throw AutomationFailure("SOURCE_UNAVAILABLE", "The native shortcut service is unavailable.",
                                Committed::no, Retryable::no);
      }),
      setupCompletionChanged([](bool) {}),
      loginStatus([] { return LoginStatus::of(LoginItem()); }),
      setLoginEnabled([this](bool enabled) {
        // Disabling an item that is not registered touches nothing.
        if (!enabled && loginStatus() == LoginItemStatus::notRegistered) return;
        LoginItem item;
        const Expected<void, QString> done = enabled ? item.registerItem() : item.unregisterItem();
        if (!done) throw LoginItemError(done.error().toStdString());
      }),
      pasteboard(&systemPasteboard()),
      importPasteboard(&SystemImportPasteboard::shared()),
      resolveExportDirectory([this]() { return resolveGrantedFolder(); }),
      writeExport([](QByteArray bytes, std::filesystem::path folder,
                     std::string name) -> Task<std::filesystem::path> {
        // A started write runs to its end whatever happens to the request.
        auto write = [](QByteArray data, std::filesystem::path into, std::string as) {
          return AutomationOutput::write(data, into, as);
        };
        co_return co_await runInBackground(write, std::move(bytes), std::move(folder),
                                           std::move(name));
      }),
      chooseFolder([](QWidget* window) { return runFolderPanel(window); }) {}

AutomationNative::~AutomationNative() = default;

// A second call does nothing. The flag is cleared before endCapture runs, so a nested call from
// that closure returns at once.
void AutomationNative::finishCapture() {
  if (!captureInProgress) return;
  captureInProgress = false;
  endCapture();
}

// Clearing the second map also drops its shared document pointers, so a document held only by a
// listing is destroyed here.
void AutomationNative::forgetSources() {
  sources.clear();
  existingSources.clear();
}

}  // namespace quillmark
