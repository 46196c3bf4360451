// A Copy + Close whose screenshot cannot be saved leaves the capture only on
// the clipboard unless the last capture keeps it: then, and only then, the
// user is told.

#include "app/editor/EditorWindowController.h"
#include "app/editor/output/ScreenshotFolderAccess.h"
#include "app/model/CaptureDocument.h"
#include "app/model/LastCaptureStore.h"
#include "app/settings/AppSettings.h"
#include "app/shell/AppController.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/files/FileError.h"
#include "platform/tasks/TestLoop.h"
#include "tests/app/shell/ShellTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <vector>

namespace quillmark {
namespace {

// Collects the informative text of the message boxes on screen. Hidden boxes are skipped, because
// a closed one can still be listed among the top-level widgets until it is deleted.
std::vector<QString> shownAlerts() {
  std::vector<QString> texts;
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (auto* alert = qobject_cast<QMessageBox*>(window); alert && alert->isVisible())
      texts.push_back(alert->informativeText());
  }
  return texts;
}

// Closes the message boxes and runs pending deferred deletions at once, so that a box which
// schedules its own deletion on closing is gone before the next row looks for alerts.
void closeAlerts() {
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (auto* alert = qobject_cast<QMessageBox*>(window)) alert->close();
  }
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Both rows fail to save the screenshot in the same way; they differ only in whether the last
// capture can be written. The first must therefore show no alert and the second exactly one, with
// the reason for the failure in its text.
TEST(CaptureKeeping, ACopyAndCloseThatKeepsTheCaptureNowhereTellsTheUser) {
  const struct Row {
    const char* name;
    bool lastCaptureWritable;
    std::vector<QString> alerts;
  } rows[] = {
      {"kept as the last capture", true, {}},
      {"kept nowhere",
       false,
       {QStringLiteral("The screenshot could not be saved (Could not write the screenshot: No "
                       "space left on device), nor kept as the last capture: it is only on the "
                       "clipboard now.")}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TestLoop loop;
    test::DeferredDeletions deferredDeletions;
    const std::filesystem::path folder = test::makeTemporaryFolder("keeping");
    // A file where the store's folder should be fails every write, as a full
    // disk would.
    if (!row.lastCaptureWritable) std::ofstream(folder / "Quillmark") << "in the way";
    // The flag becomes 1 or 0 in the name, so each row has defaults of its own.
    UserDefaults defaults("capture-keeping-" + std::to_string(row.lastCaptureWritable));
    AppSettings settings(defaults);
    const auto store =
        AppController::makeLastCaptureStore(folder / "Quillmark" / "LastCapture.plist");
    AppController controller(&settings, store, std::make_unique<test::NullHotKeyService>());
    controller.presentEditor = [](EditorWindowController& editor) { editor.present(); };

    const std::shared_ptr<CaptureDocument> document = test::picture(Qt::darkCyan);
    controller.openEditor(document);
    EditorWindowController& editor = *controller.editor();
    const std::filesystem::path shots = test::makeTemporaryFolder("shots");
    // The folder is found without error, so the failure comes from the writer alone.
    editor.screenshotFolder().directoryProvider = [shots] {
      return Expected<std::filesystem::path, FileError>(shots);
    };
    // ENOSPC is where the alert's "No space left on device" comes from; the message given here
    // supplies the words before it.
    editor.screenshotFolder().writer = [](const QByteArray&, const std::filesystem::path&, bool,
                                          const CancellationToken&) {
      return Expected<std::filesystem::path, FileError>(unexpected(
          makeFileError(FileErrorCode::writeFailed, ENOSPC, {}, "Could not write the screenshot")));
    };
    // Lets the work queued by opening the editor finish, so that what follows comes from the
    // commit alone.
    loop.runUntilIdle();

    editor.commitScreenshot();
    // The outcome is checked only once the loop is idle. From here on the controller has no
    // editor, so the `editor` reference must not be used again.
    loop.runUntilIdle();
    EXPECT_EQ(controller.editor(), nullptr) << "the editor closes all the same";
    EXPECT_EQ(shownAlerts(), row.alerts);
    closeAlerts();
  }
}

}  // namespace
}  // namespace quillmark
