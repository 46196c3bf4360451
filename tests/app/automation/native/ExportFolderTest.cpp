/*
 * Follows an export from the user's choice of a folder to the written file. chooseExportFolder
 * stores a grant in the defaults; exportFile then validates the name, resolves the grant, runs the
 * caller's check and writes, and a failure at one step keeps the later ones from running. The
 * ExportFolder fixture replaces the panel and counts checks and writes to prove that order.
 * ExportFolderPanel keeps the real chooser and tests the dialog itself.
 */
#include "app/automation/native/AutomationNative.h"

#include "app/automation/native/NativeErrors.h"
#include "app/editor/import/ScreenshotFileMetadata.h"
#include "platform/files/ExtendedAttributes.h"
#include "platform/tasks/CancellationError.h"
#include "platform/tasks/CancellationSource.h"
#include "tests/app/automation/native/NativeTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QPalette>
#include <QPushButton>

#include <filesystem>
#include <fstream>

namespace quillmark {
namespace {

namespace fs = std::filesystem;
using Path = fs::path;

const QByteArray image = QByteArray("\x89PNG\r\n\x1a\nimage", 13);

// User attributes depend on the file system that holds the temporary folder, so they are tried out
// there. The probe file is removed again and leaves the folder empty.
bool userAttributesWork(const fs::path& folder) {
  const fs::path probe = folder / "probe";
  std::ofstream(probe) << "x";
  const bool works = writeExtendedAttribute(probe, "user.quillmark.probe", "1").hasValue();
  fs::remove(probe);
  return works;
}

// The fixture answers for the panel with panelAnswer, where an empty optional means that the user
// cancelled, and counts how often the panel, the check and the writer are reached.
struct ExportFolder : test::NativeFixture {
  fs::path folder = test::makeTemporaryFolder("granted");
  std::optional<fs::path> panelAnswer;
  int panels = 0;
  int checks = 0;
  int writes = 0;

  ExportFolder() {
    native.chooseFolder = [this](QWidget*) -> Task<std::optional<fs::path>> {
      ++panels;
      co_return panelAnswer;
    };
    // The original writer is kept and called from the wrapper, so exports still create real files.
    // The copy lives in the lambda held by native, which must outlast the coroutine, as captures
    // are read through the lambda and not stored in the coroutine.
    auto realWrite = native.writeExport;
    native.writeExport = [this, realWrite](QByteArray bytes, fs::path into,
                                           std::string name) -> Task<fs::path> {
      ++writes;
      co_return co_await realWrite(std::move(bytes), std::move(into), std::move(name));
    };
  }

  // The answer is set before the task starts, since the replaced panel reads it only when it runs.
  test::Run<test::Nothing> choose(std::optional<fs::path> answer) {
    panelAnswer = std::move(answer);
    return test::finish<test::Nothing>(loop, [&] { return native.chooseExportFolder(nullptr); });
  }
  test::Run<Path> exportAs(const std::string& name, const std::string& type = "image/png",
                           bool isScreenCapture = false, std::function<void()> check = {}) {
    // Without a check of its own a test gets the counting one. A test that passes its own check
    // leaves `checks` untouched.
    if (!check) check = [this] { ++checks; };
    return test::finish<Path>(
        loop, [&] { return native.exportFile(image, name, type, isScreenCapture, check); });
  }
  // The stored bytes as they are, so that tests can tell a kept grant from one rewritten to an
  // equal meaning.
  std::optional<QByteArray> grant() {
    return defaults.dataForKey(AutomationNative::exportFolderKey);
  }
};

TEST_F(ExportFolder, WithoutAGrantNothingIsTouched) {
  EXPECT_FALSE(native.hasExportFolder());
  EXPECT_EQ(exportAs("shot.png").failure(),
            AutomationFailure("INPUT_UNAVAILABLE",
                              "Choose an export folder in Assistant Connections first.",
                              Committed::no, Retryable::no));
  // The missing grant is noticed before the caller's check runs, and so well before a write.
  EXPECT_EQ(checks, 0);
  EXPECT_EQ(writes, 0);
}

TEST_F(ExportFolder, ARefusedNameFailsBeforeTheFolderIsResolved) {
  int resolutions = 0;
  // Counts the attempts to resolve the folder. Its answer does not matter, because a refused name
  // must end the export before this is called.
  native.resolveExportDirectory = [&]() -> Task<fs::path> {
    ++resolutions;
    co_return fs::path("/nonexistent");
  };
  for (const char* name : {"a/b.png", "shot.jpg"}) {
    EXPECT_EQ(exportAs(name).failure().code, "INVALID_ARGUMENT") << name;
  }
  EXPECT_EQ(exportAs("shot.png", "image/gif").failure(),
            AutomationFailure::invalid("Unsupported export content type."));
  EXPECT_EQ(resolutions, 0);
  EXPECT_EQ(writes, 0);
}

TEST_F(ExportFolder, AChosenFolderIsWrittenIntoAndTheWrittenPathReturned) {
  ASSERT_TRUE(choose(folder).value);
  EXPECT_TRUE(native.hasExportFolder());
  const auto written = exportAs("Shot.png");
  ASSERT_TRUE(written.value) << written.failure().message;
  // The returned path is the resolved one, so it is compared with the canonical folder; a symlink
  // on the way to the temporary folder would otherwise make them differ.
  EXPECT_EQ(*written.value, fs::canonical(folder) / "Shot.png");
  EXPECT_EQ(fs::file_size(*written.value), static_cast<std::uintmax_t>(image.size()));
  EXPECT_EQ(checks, 1);
}

// The grant is tied to the folder itself and not only to its path. The folder is moved and not
// deleted, so the one created later at the old path is certainly a different one.
TEST_F(ExportFolder, AMovedOrReplacedFolderIsAStaleGrant) {
  const AutomationFailure stale("INPUT_UNAVAILABLE",
                                "The export folder grant expired. Choose the folder again.",
                                Committed::no, Retryable::no);
  ASSERT_TRUE(choose(folder).value);
  const QByteArray granted = *grant();
  const fs::path moved = folder.string() + "-moved";
  fs::rename(folder, moved);
  EXPECT_EQ(exportAs("shot.png").failure(), stale);
  // Another folder made at the same path is not the one the user chose.
  fs::create_directory(folder);
  EXPECT_EQ(exportAs("shot.png").failure(), stale);
  // A file there is no folder at all.
  fs::remove(folder);
  std::ofstream(folder) << "x";
  EXPECT_EQ(exportAs("shot.png").failure(), stale);
  EXPECT_EQ(writes, 0);
  // A stale grant is found before the check is run, just like a missing one.
  EXPECT_EQ(checks, 0);
  // Not refreshed: the stored bytes are as they were.
  EXPECT_EQ(grant(), granted);

  // A relative path or damaged identity never resolves; a bare absolute
  // path (the screenshot folder's form) does.
  for (const QByteArray& bytes :
       {QByteArray("relative/folder"), QByteArray::fromStdString(moved.string()) + '\0' + "x y"}) {
    // The stored form is a path, a zero byte and an identity. The second value names the moved
    // folder, which exists, but "x y" is no valid identity, so it is stale. The same path without
    // the zero byte and identity is accepted below.
    defaults.set(AutomationNative::exportFolderKey, KeyedValue(bytes));
    EXPECT_EQ(exportAs("shot.png").failure(), stale);
  }
  defaults.set(AutomationNative::exportFolderKey,
               KeyedValue(QByteArray::fromStdString(moved.string())));
  EXPECT_TRUE(exportAs("shot.png").value);
}

TEST_F(ExportFolder, ACancelledPanelKeepsTheGrant) {
  ASSERT_TRUE(choose(folder).value);
  const QByteArray granted = *grant();
  // The panel's empty answer becomes a CancellationError, thrown before the stored grant is
  // replaced.
  EXPECT_TRUE(choose(std::nullopt).threw<CancellationError>());
  EXPECT_EQ(grant(), granted);
  // A folder that cannot be read is refused too, and keeps the grant.
  EXPECT_TRUE(choose(folder / "missing").threw<FolderGrantError>());
  EXPECT_EQ(grant(), granted);
  // One panel for each of the three choices, the failed ones included.
  EXPECT_EQ(panels, 3);
}

// The rows set the requested flag against the resulting mark. They differ only for report.json,
// where the content type overrules the request.
TEST_F(ExportFolder, ImagesCarryTheScreenCaptureMarkAsAskedAndJSONNever) {
  if (!userAttributesWork(folder)) GTEST_SKIP() << "this file system refuses user attributes";
  ASSERT_TRUE(choose(folder).value);
  const struct {
    const char* name;
    const char* type;
    bool flag;
    bool marked;
  } rows[] = {
      {"marked.png", "image/png", true, true},
      {"plain.png", "image/png", false, false},
      {"marked.jpg", "image/jpeg", true, true},
      {"report.json", "application/json", true, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const auto written = exportAs(row.name, row.type, row.flag);
    ASSERT_TRUE(written.value);
    EXPECT_EQ(ScreenshotFileMetadata::isScreenCapture(*written.value), row.marked);
  }
  // An export of the same bytes under the name of a marked file clears the mark.
  ASSERT_TRUE(exportAs("marked.png", "image/png", false).value);
  EXPECT_FALSE(ScreenshotFileMetadata::isScreenCapture(folder / "marked.png"));
}

TEST_F(ExportFolder, AFailedCheckWritesNothing) {
  ASSERT_TRUE(choose(folder).value);
  const AutomationFailure denied("ACCESS_DENIED", "The grant changed.", Committed::no,
                                 Retryable::no);
  // The check is the last chance to stop an export. What it throws reaches the caller unchanged,
  // and not even a temporary is created.
  EXPECT_EQ(exportAs("shot.png", "image/png", true, [&] { throw denied; }).failure(), denied);
  EXPECT_EQ(writes, 0);
  EXPECT_TRUE(fs::is_empty(folder));
}

TEST_F(ExportFolder, ACancelledRequestWritesNothing) {
  ASSERT_TRUE(choose(folder).value);
  CancellationSource cancel;
  cancel.cancel();
  // Calls exportFile directly because exportAs passes no token. The token is cancelled before the
  // task starts, so cancellation must be noticed without any work being under way.
  const auto run = test::finish<Path>(loop, [&] {
    return native.exportFile(
        image, "shot.png", "image/png", false, [] {}, cancel.token());
  });
  EXPECT_TRUE(run.threw<CancellationError>());
  EXPECT_TRUE(fs::is_empty(folder));
}

// The bridge with its own panel: a non-native, window-modal directory chooser.
struct ExportFolderPanel : ::testing::Test {
  TestLoop loop;
  std::shared_ptr<test::FakeCaptureBackend> backend = std::make_shared<test::FakeCaptureBackend>();
  CaptureService service{backend};
  UserDefaults defaults{"com.torvanel.quillmark.native-tests.panel"};
  AppSettings settings{defaults};
  AutomationNative native{service, settings};
};

TEST_F(ExportFolderPanel, AsksForADirectoryWithTheGrantsWording) {
  QWidget window;
  window.resize(900, 640);
  window.show();
  // Only begun, because the task waits for an answer; running the loop until idle brings up the
  // panel and returns with it open.
  auto run = test::begin<std::optional<fs::path>>([&] { return native.chooseFolder(&window); });
  loop.runUntilIdle();
  // The panel is looked up among the window's children, so it has to be parented to the window it
  // was asked for.
  QFileDialog* panel = window.findChild<QFileDialog*>();
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->windowTitle(), "Assistant Export Folder");
  EXPECT_EQ(panel->fileMode(), QFileDialog::Directory);
  EXPECT_TRUE(panel->testOption(QFileDialog::DontUseNativeDialog));
  EXPECT_EQ(panel->windowModality(), Qt::WindowModal);
  EXPECT_EQ(panel->labelText(QFileDialog::Accept), "Allow Exports");
  auto* message = panel->findChild<QLabel*>("exportFolderMessage");
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(message->text(),
            "Allow requested image and connection-diagnostics exports to this folder. Existing "
            "files will not be overwritten.");
  // With QUILLMARK_SCREENSHOT_DIR set, the panel is saved under the desktop's
  // light palette and a dark one, which standard panels follow.
  if (const char* shots = std::getenv("QUILLMARK_SCREENSHOT_DIR")) {
    panel->resize(760, 480);
    panel->grab().save(QString::fromUtf8(shots) + "/export-folder-panel-light.png");
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(40, 40, 44));
    dark.setColor(QPalette::WindowText, QColor(235, 235, 240));
    dark.setColor(QPalette::Base, QColor(28, 28, 30));
    dark.setColor(QPalette::AlternateBase, QColor(44, 44, 48));
    dark.setColor(QPalette::Text, QColor(235, 235, 240));
    dark.setColor(QPalette::Button, QColor(58, 58, 62));
    dark.setColor(QPalette::ButtonText, QColor(235, 235, 240));
    dark.setColor(QPalette::Highlight, QColor(10, 132, 255));
    dark.setColor(QPalette::HighlightedText, Qt::white);
    panel->setPalette(dark);
    panel->grab().save(QString::fromUtf8(shots) + "/export-folder-panel-dark.png");
  }
  panel->reject();
  loop.runUntilIdle();
  ASSERT_TRUE(run->finished);
  // Two optionals are nested: the outer one says that the task ended with a value and not an
  // error, the inner one is empty because no folder was chosen.
  ASSERT_TRUE(run->value);
  EXPECT_FALSE(*run->value);
}

TEST_F(ExportFolderPanel, APanelThatGoesWithItsWindowIsCancelled) {
  auto window = std::make_unique<QWidget>();
  window->show();
  auto run =
      test::begin<std::optional<fs::path>>([&] { return native.chooseFolder(window.get()); });
  loop.runUntilIdle();
  ASSERT_NE(window->findChild<QFileDialog*>(), nullptr);
  // Destroying the window destroys its child panel without accept or reject being called. The
  // waiting task must still end, with the same empty answer as a rejected panel, or it would be
  // left suspended.
  window.reset();
  loop.runUntilIdle();
  ASSERT_TRUE(run->finished);
  ASSERT_TRUE(run->value);
  EXPECT_FALSE(*run->value);
}

}  // namespace
}  // namespace quillmark
