// The editor's output on a real display, driven by xdotool: Save As through
// the dialog and the file picker in PNG and JPEG, a drag out of the handle
// into a second program, the share menu's default viewer from a private
// mimeapps.list, and the replace question. With QUILLMARK_SCREENSHOT_DIR set
// it saves the dialog, the question, the share menu and the handle, light
// and dark.

#include <QDrag>
#include <QMimeData>
#include "app/chrome/HandCursorSegmentedControl.h"
#include "app/chrome/ImageDragHandle.h"
#include "app/editor/EditorWindow.h"
#include "app/editor/EditorWindowController.h"
#include "app/editor/import/ScreenshotFileMetadata.h"
#include "app/editor/output/EditorExportOptions.h"
#include "app/editor/output/SaveScreenshotDialog.h"
#include "app/model/CaptureDocument.h"
#include "app/model/ImageRef.h"
#include "app/settings/AppSettings.h"
#include "app/shell/AppController.h"
#include "platform/appearance/AppearanceManager.h"
#include "platform/defaults/UserDefaults.h"
#include "tests/app/shell/ShellTestSupport.h"
#include "tests/e2e/CanvasDriving.h"
#include "tests/e2e/HelperExit.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QImageReader>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScreen>

#include <chrono>
#include <cstdlib>
#include <fstream>

namespace quillmark {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using e2e::pump;
using e2e::xdotool;

// How long the window manager may take to map a window and give it the
// keyboard: seconds on a loaded two-core machine, yet with the several waits
// of one test well inside its watchdog.
constexpr int windowManagerMilliseconds = 15000;

// HOME must be set, because a path cannot be built from the null pointer that getenv gives for a
// missing variable. The fixture's folder, the expected files and the planted one all hang off this
// path.
fs::path home() {
  return fs::path(std::getenv("HOME"));
}

// Runs the lookup afresh each round, since the widget may be created while this waits, and treats
// one that exists but is still hidden as not found. Callers name the type themselves, which lets a
// plain lambda convert to the std::function. After the timeout the result is null, so it has to be
// checked before use.
template <typename Found>
Found* waitForWidget(const std::function<Found*()>& find, std::chrono::milliseconds timeout = 8s) {
  const auto deadline = e2e::Clock::now() + timeout;
  while (e2e::Clock::now() < deadline) {
    if (Found* found = find(); found && found->isVisible()) return found;
    pump(50ms);
  }
  return nullptr;
}

// A dialog with a parent is still a window of its own, so it is listed among the top-level
// widgets. A hidden panel is passed over, which keeps one that was closed but not yet deleted from
// being taken for the new one.
SaveScreenshotPanel* shownSaveDialog() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* panel = dynamic_cast<SaveScreenshotPanel*>(widget); panel && panel->isVisible()) {
      return panel;
    }
  }
  return nullptr;
}

template <typename T>
T* shownTopLevel() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* found = qobject_cast<T*>(widget); found && found->isVisible()) return found;
  }
  return nullptr;
}

class OutputEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    QUILLMARK_REQUIRE_DISPLAY();
    // Both the picker saves and the planted Taken.png expect this folder to exist.
    fs::create_directories(home() / "Pictures");
    controller = std::make_unique<AppController>(&settings, nullptr,
                                                 std::make_unique<test::NullHotKeyService>());
    QImage image(600, 400, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(236, 240, 246));
    CaptureDocument::Setup setup{ImageRef::make(image)};
    // The tests read this mark back from the saved and the dropped file, so without it their
    // isScreenCapture checks would have nothing to find.
    setup.isScreenCapture = true;
    controller->openEditor(CaptureDocument::make(std::move(setup)));
    ASSERT_TRUE(controller->editor());
    window = controller->editor()->window();
    // xdotool's keys go to whichever window has the keyboard, so no test body may start before the
    // editor has it.
    ASSERT_TRUE(
        test::waitFor([this] { return window->isActiveWindow(); }, windowManagerMilliseconds));
    pump(300ms);
  }
  void TearDown() override {
    // The appearance belongs to a shared manager that outlives the fixture. A test that stops
    // early on a failed assertion may leave it dark, so it is cleared here for the next one.
    AppearanceManager::shared().setApplicationAppearance(std::nullopt);
    // Destroys the editor as well, so `window` must not be used from here on.
    controller.reset();
    pump();
  }

  EditorWindowController& editor() const { return *controller->editor(); }
  // The offset counts from the widget's centre, in its own coordinates. A failed ASSERT leaves
  // just this helper, not the calling test, which goes on with its next line.
  void click(QWidget& widget, QPoint offset = {}) {
    const QPoint p = widget.mapToGlobal(widget.rect().center() + offset);
    ASSERT_TRUE(
        xdotool({"mousemove", QString::number(p.x()), QString::number(p.y()), "click", "1"}));
  }
  void key(const char* name) { ASSERT_TRUE(xdotool({"key", name})); }
  // Does nothing unless the folder variable is set, so ordinary runs skip the extra wait too. The
  // wait gives a fresh appearance time to reach the display before the pixels are read back.
  void screenshot(const QString& name, QWidget& shown) {
    const QByteArray folder = qgetenv("QUILLMARK_SCREENSHOT_DIR");
    if (folder.isEmpty()) return;
    pump(400ms);
    shown.screen()->grabWindow(shown.winId()).save(QString::fromUtf8(folder) + "/" + name + ".png");
  }
  void screenshotArea(const QString& name, const QRect& area) {
    const QByteArray folder = qgetenv("QUILLMARK_SCREENSHOT_DIR");
    if (folder.isEmpty()) return;
    pump(400ms);
    // Window 0 is the whole screen, so the area is in global coordinates and takes in whatever
    // lies there. That is how a menu, a window of its own, gets into the picture together with its
    // surroundings.
    QGuiApplication::primaryScreen()
        ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
        .save(QString::fromUtf8(folder) + "/" + name + ".png");
  }
  // Save As with the typed name, through the file picker. Each keystroke
  // waits for the window it is meant for to hold the keyboard, as xdotool
  // sends it to whichever window has it then.
  fs::path saveAs(const QString& name, bool jpeg) {
    // After an earlier save the keyboard comes back to the editor.
    EXPECT_TRUE(
        test::waitFor([this] { return window->isActiveWindow(); }, windowManagerMilliseconds))
        << "the editor did not get the keyboard back";
    pump(200ms);
    key("ctrl+shift+s");
    // The function returns a path, so fatal assertions, which need a void function, are not
    // possible here. Each step that later ones depend on is an EXPECT followed by an early return
    // of an empty path, which the caller's exists check then reports.
    SaveScreenshotPanel* dialog = waitForWidget<SaveScreenshotPanel>(shownSaveDialog);
    EXPECT_NE(dialog, nullptr);
    if (!dialog) return {};
    auto* form = dialog->findChild<EditorExportOptions*>();
    // Shown is not yet placed: the window manager maps the sheet, then gives
    // it the keyboard, before it takes clicks.
    const bool active =
        test::waitFor([dialog] { return dialog->isActiveWindow(); }, windowManagerMilliseconds);
    EXPECT_TRUE(active) << "the save dialog never got the keyboard";
    if (!active) return {};
    pump(500ms);
    if (jpeg) {
      HandCursorSegmentedControl& format = form->formatControl();
      // A quarter of the width right of the centre is the middle of the right half: in a control
      // 200 wide, about 100 + 50 = 150. The wait below confirms that this spot chose JPEG.
      click(format, QPoint(format.width() / 4, 0));
      // xdotool returns once the click is sent, not once it arrived.
      EXPECT_TRUE(test::waitFor([form] { return form->format() == RasterExportFormat::jpeg; },
                                windowManagerMilliseconds));
    }
    QLineEdit& nameField = form->nameControl();
    click(nameField);
    EXPECT_TRUE(
        test::waitFor([&nameField] { return nameField.hasFocus(); }, windowManagerMilliseconds));
    // Selects the suggested name, so that the typing replaces it instead of adding to it.
    key("ctrl+a");
    EXPECT_TRUE(xdotool({"type", "--delay", "20", name}));
    // The last letters may still be on their way.
    EXPECT_TRUE(test::waitFor([&nameField, name] { return nameField.text().startsWith(name); },
                              windowManagerMilliseconds))
        << nameField.text().toStdString();
    key("Return");
    // The picker is looked up as a child of the save dialog, and gets the longer window manager
    // limit in place of the default 8 seconds.
    QFileDialog* picker =
        waitForWidget<QFileDialog>([dialog] { return dialog->findChild<QFileDialog*>(); },
                                   std::chrono::milliseconds(windowManagerMilliseconds));
    EXPECT_NE(picker, nullptr);
    if (!picker) return {};
    // Return before the picker has the keyboard would go to the dialog beneath.
    EXPECT_TRUE(
        test::waitFor([picker] { return picker->isActiveWindow(); }, windowManagerMilliseconds))
        << "the file picker never got the keyboard";
    pump(300ms);
    key("Return");
    // The name is typed without an extension and the file is expected with one: "Board photo" as
    // JPEG becomes Pictures/Board photo.jpg.
    const fs::path file = home() / "Pictures" / (name + (jpeg ? ".jpg" : ".png")).toStdString();
    // The file alone is not enough, as it may exist before the export has ended. The result of the
    // wait is dropped: after a timeout the path is returned all the same and the caller finds the
    // file missing.
    test::waitFor([this, &file] { return !editor().exporting() && fs::exists(file); },
                  windowManagerMilliseconds);
    return file;
  }

  // The order of these members matters: settings is built on defaults and the controller keeps
  // company with a pointer to settings, so each is declared after what it relies on and destroyed
  // before it.
  UserDefaults defaults{"output-e2e"};
  AppSettings settings{defaults};
  std::unique_ptr<AppController> controller;
  // Borrowed from the editor, which the controller owns; valid from SetUp until TearDown resets
  // the controller.
  EditorWindow* window = nullptr;
};

TEST_F(OutputEndToEnd, SaveAsWritesAPNGAndAJPEGThroughTheDialog) {
  // Both saves run in one editor, so the second also shows that a finished export leaves the
  // document ready for another. The type is the reader's name for the format, which is "jpeg" even
  // though the file ends in .jpg.
  const struct {
    const char* name;
    bool jpeg;
    const char* type;
  } cases[] = {{"Board", false, "png"}, {"Board photo", true, "jpeg"}};
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    const fs::path file = saveAs(row.name, row.jpeg);
    ASSERT_TRUE(fs::exists(file)) << file;
    QImageReader reader(QString::fromStdString(file.string()));
    EXPECT_EQ(reader.format(), row.type);
    const Size canvas = editor().captureDocument().snapshot().canvasSize();
    // A fractional canvas rounds up, so a width of 700.2 expects 701 pixels. The density plays no
    // part here, unlike in the drag test.
    EXPECT_EQ(reader.size(), QSize(int(std::ceil(canvas.width)), int(std::ceil(canvas.height))));
    EXPECT_TRUE(ScreenshotFileMetadata::isScreenCapture(file));
    EXPECT_FALSE(editor().exporting());
    // Saving renames the document after the file, extension included: "Board.png" after the first
    // round.
    EXPECT_EQ(editor().captureDocument().displayName(),
              QString::fromStdString(file.filename().string()));
  }
}

TEST_F(OutputEndToEnd, TheReplaceQuestionCancelsOnReturnAndTheDialogStaysOpen) {
  for (const auto& [appearance, suffix] :
       {std::pair{Appearance::light, "light"}, std::pair{Appearance::dark, "dark"}}) {
    AppearanceManager::shared().setApplicationAppearance(appearance);
    // Planted anew in each round, before the dialog opens. The temporary stream is closed at the
    // end of the statement, so the text is on disk when the save looks for a file of that name.
    std::ofstream(home() / "Pictures" / "Taken.png") << "earlier";
    ASSERT_TRUE(test::waitFor([this] { return window->isActiveWindow(); }, 5000));
    key("ctrl+shift+s");
    SaveScreenshotPanel* dialog = waitForWidget<SaveScreenshotPanel>(shownSaveDialog);
    ASSERT_NE(dialog, nullptr);
    auto* form = dialog->findChild<EditorExportOptions*>();
    test::waitFor([dialog] { return dialog->isActiveWindow(); }, 5000);
    pump(600ms);  // the preview and estimate
    screenshot(QString("save-dialog-") + suffix, *dialog);
    // Sets the folder directly, so Return in the name field is expected to lead to the replace
    // question without a picker in between.
    form->useFolder(home() / "Pictures");
    click(form->nameControl());
    key("ctrl+a");
    ASSERT_TRUE(xdotool({"type", "--delay", "20", "Taken"}));
    key("Return");
    QMessageBox* question =
        waitForWidget<QMessageBox>([dialog] { return dialog->findChild<QMessageBox*>(); });
    ASSERT_NE(question, nullptr);
    EXPECT_TRUE(test::waitFor([question] { return question->isActiveWindow(); }, 5000));
    EXPECT_EQ(question->text(), "Replace “Taken.png”?");
    screenshot(QString("replace-question-") + suffix, *dialog);
    // Return must land on the button that cancels; the checks below would otherwise find the
    // dialog gone or the file overwritten.
    key("Return");
    pump(300ms);
    EXPECT_TRUE(dialog->isVisible());
    // The controls have to be usable again after the cancelled save, so that another name can be
    // tried.
    EXPECT_TRUE(form->saveControl().isEnabled());
    EXPECT_TRUE(form->nameControl().isEnabled());
    std::ifstream kept(home() / "Pictures" / "Taken.png");
    std::string contents;
    // Reads up to the first white space, which is enough: the planted file is one word, and a PNG
    // starts with other bytes.
    kept >> contents;
    EXPECT_EQ(contents, "earlier");
    // Escape closes the dialog and deletes it.
    const QPointer<SaveScreenshotPanel> closing(dialog);
    key("Escape");
    // The pointer becomes null by itself when the dialog is deleted, so this wait can't touch a
    // dead object. Hidden counts as closed too, as the deletion may come later.
    EXPECT_TRUE(test::waitFor([&closing] { return !closing || !closing->isVisible(); }, 5000));
    EXPECT_FALSE(editor().exporting());
  }
}

TEST_F(OutputEndToEnd, ADragIntoASecondProgramDropsTheComposedPNG) {
  // What the target prints goes to a file, so that the drag's own script can
  // wait for it while the drag holds this thread in its loop.
  const fs::path said = test::makeTemporaryFolder("drop") / "target.out";
  QProcess target;
  target.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  target.setStandardOutputFile(QString::fromStdString(said.string()));
  target.start(QStringLiteral(QUILLMARK_DROP_TARGET), {});
  ASSERT_TRUE(target.waitForStarted(5000));
  // Reads the whole file again on each call, and gives an empty array while it can't be opened, so
  // the waits simply try once more.
  const auto targetSaid = [&said] {
    QFile file(QString::fromStdString(said.string()));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  };
  // Dragging has to wait until the target says it is ready, or the drop could reach a place where
  // no window is yet.
  ASSERT_TRUE(test::waitFor([&] { return targetSaid().contains("ready"); }, 10000));
  pump(800ms);
  ImageDragHandle& handle = *editor().dragHandle();
  ASSERT_TRUE(handle.isVisible());
  const QPoint from = handle.mapToGlobal(handle.rect().center());
  // Resting on the handle starts the preparation.
  ASSERT_TRUE(xdotool({"mousemove", QString::number(from.x()), QString::number(from.y())}));
  // Time for the preparation to finish before the button goes down.
  pump(1500ms);
  {
    const QByteArray folder = qgetenv("QUILLMARK_SCREENSHOT_DIR");
    if (!folder.isEmpty()) {
      for (const auto& [appearance, suffix] :
           {std::pair{Appearance::light, "light"}, std::pair{Appearance::dark, "dark"}}) {
        AppearanceManager::shared().setApplicationAppearance(appearance);
        pump(300ms);
        // Starts 120 points left of the handle and 12 above it, to show the bar around it as well.
        const QRect area(handle.mapToGlobal(QPoint(-120, -12)), QSize(340, 56));
        screenshotArea(QString("drag-handle-") + suffix, area);
      }
      AppearanceManager::shared().setApplicationAppearance(std::nullopt);
    }
  }
  // The hand moves to the target and stays there, stirring a pixel, until
  // the drag has reached it (as long as a busy machine takes), then lets go.
  QString moves = QStringLiteral("xdotool mousedown 1 sleep 0.2");
  // Moves in twelve even steps to the point (210, 420). From (810, 60) the first step is (810 -
  // 600 / 12, 60 + 360 / 12) = (760, 90), and the twelfth is the goal itself. Multiplying before
  // dividing keeps rounding from adding up.
  for (int step = 1; step <= 12; ++step) {
    const QPoint at = from + (QPoint(210, 420) - from) * step / 12;
    moves += QStringLiteral(" mousemove %1 %2 sleep 0.08").arg(at.x()).arg(at.y());
  }
  // The loop looks for "entered" in the target's output. For i = 1 the shift is 1 * 2 - 1 = 1, for
  // i = 2 it is -1, so the pointer swings by one pixel and stays over the target; "--" keeps -1
  // from being read as an option. 400 rounds of 0.1 seconds are some 40 seconds, inside the 60
  // allowed below, and the button is released even if the word never comes.
  const QString script =
      moves + QStringLiteral(
                  "\n"
                  "for i in $(seq 400); do\n"
                  "  grep -q entered '%1' && break\n"
                  "  xdotool mousemove_relative -- $((i % 2 * 2 - 1)) 0 sleep 0.1\n"
                  "done\n"
                  "xdotool sleep 0.2 mouseup 1\n")
                  .arg(QString::fromStdString(said.string()));
  QProcess drag;
  drag.start(QStringLiteral("sh"), {QStringLiteral("-c"), script});
  QByteArray dropped;
  ASSERT_TRUE(test::waitFor(
      [&] {
        dropped = targetSaid();
        return dropped.contains("dropped");
      },
      60000))
      << dropped.toStdString();
  drag.waitForFinished(5000);
  test::expectCleanExit(target, QStringLiteral("the drop target"));
  // Read once more after the target has ended, since the earlier copy may have caught the line
  // half written.
  dropped = targetSaid();
  const QByteArray uri = dropped.mid(dropped.indexOf("dropped ") + 8).trimmed();
  const QString path = QUrl::fromEncoded(uri.split('\r').front()).toLocalFile();
  ASSERT_FALSE(path.isEmpty()) << dropped.toStdString();
  const QImage image(path);
  const CaptureSnapshot snapshot = editor().captureDocument().snapshot();
  const Size canvas = snapshot.canvasSize();
  // The dropped image has the capture's full pixels: a canvas 700.2 wide at density 2 expects
  // 1401, the ceiling of 1400.4.
  EXPECT_EQ(image.size(), QSize(int(std::ceil(canvas.width * snapshot.density)),
                                int(std::ceil(canvas.height * snapshot.density))));
  EXPECT_TRUE(ScreenshotFileMetadata::isScreenCapture(path.toStdString()));
}

TEST_F(OutputEndToEnd, OpenInPreviewStartsTheDefaultImageViewerWithTheFile) {
  // A viewer of our own, made the default for PNG in the user's mimeapps.list.
  const fs::path record = test::makeTemporaryFolder("viewer") / "opened";
  const fs::path script = record.parent_path() / "viewer.sh";
  // The script writes its arguments to a .part file and then renames it, so `opened` appears with
  // its content complete and the wait for it can't read an empty file.
  std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << record.string()
                        << ".part'\nmv '" << record.string() << ".part' '" << record.string()
                        << "'\n";
  // A new file has no execute permission, which the desktop entry's Exec needs.
  fs::permissions(script, fs::perms::owner_all);
  const fs::path applications = fs::path(std::getenv("XDG_DATA_HOME")) / "applications";
  fs::create_directories(applications);
  // The %f stands for the path of one file. The entry's file name is the identifier that
  // mimeapps.list refers to, so the two must agree.
  std::ofstream(applications / "quillmark-e2e-viewer.desktop")
      << "[Desktop Entry]\nType=Application\nName=E2E Viewer\nExec=" << script.string()
      << " %f\nMimeType=image/png;\n";
  fs::create_directories(std::getenv("XDG_CONFIG_HOME"));
  std::ofstream(fs::path(std::getenv("XDG_CONFIG_HOME")) / "mimeapps.list")
      << "[Default Applications]\nimage/png=quillmark-e2e-viewer.desktop\n";

  for (const auto& [appearance, suffix] :
       {std::pair{Appearance::light, "light"}, std::pair{Appearance::dark, "dark"}}) {
    AppearanceManager::shared().setApplicationAppearance(appearance);
    editor().share(nullptr);
    QMenu* menu = waitForWidget<QMenu>([this] { return editor().sharingPicker(); });
    ASSERT_NE(menu, nullptr);
    ASSERT_FALSE(menu->actions().isEmpty());
    EXPECT_EQ(menu->actions().front()->text(), "Open in Image Viewer");
    // The menu is a top-level window, so its geometry is already in screen coordinates; it is
    // widened to show the editor behind it.
    screenshotArea(QString("share-menu-") + suffix, menu->geometry().adjusted(-60, -60, 60, 20));
    key("Escape");
    pump(300ms);
    // Opening the menu and leaving it must not have produced a shared file.
    EXPECT_FALSE(editor().sharedURL());
  }
  AppearanceManager::shared().setApplicationAppearance(std::nullopt);

  editor().share(nullptr);
  QMenu* menu = waitForWidget<QMenu>([this] { return editor().sharingPicker(); });
  ASSERT_NE(menu, nullptr);
  // An action is not a widget and has no position of its own, so its rectangle is taken from the
  // menu and then mapped to the screen.
  const QPoint item = menu->mapToGlobal(menu->actionGeometry(menu->actions().front()).center());
  ASSERT_TRUE(
      xdotool({"mousemove", QString::number(item.x()), QString::number(item.y()), "click", "1"}));
  ASSERT_TRUE(test::waitFor([&] { return fs::exists(record); }, 10000));
  std::ifstream lines(record);
  std::string opened;
  // The script prints one argument per line, so the first line is the path the viewer was given.
  std::getline(lines, opened);
  const QImage image(QString::fromStdString(opened));
  EXPECT_FALSE(image.isNull()) << opened;
  EXPECT_EQ(fs::path(opened).parent_path().filename(), "QuillmarkExports");
  EXPECT_FALSE(editor().exporting());
}

}  // namespace
}  // namespace quillmark
