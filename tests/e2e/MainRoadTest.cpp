// The built program on the harness's display, as a user reaches it: the
// capture hot keys, a dragged selection, the editor, an arrow and a shape,
// undo and redo, Copy + Close, what another program then pastes, the copy
// kept in the screenshot folder and the confirmation that takes no focus.
#include "app/editor/import/ScreenshotFileMetadata.h"
#include "app/model/CaptureDocument.h"
#include "app/model/CaptureSnapshot.h"
#include "app/model/ImageRef.h"
#include "app/settings/AppSettings.h"
#include "platform/defaults/UserDefaults.h"
#include "tests/e2e/ProgramUnderTest.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QRegularExpression>
#include <QString>

#include <xcb/xcb.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace quillmark {
namespace {

using namespace std::chrono_literals;
using test::drag;
using test::run;

class MainRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    QUILLMARK_REQUIRE_DISPLAY();
    ASSERT_TRUE(program.start());
  }

  void xdotool(const QStringList& arguments) { test::sendInput(arguments); }
  const QString& log() { return program.log(); }
  bool waitForLog(const QString& pattern) { return program.waitForLog(pattern); }
  void pressHotKey(const QString& keys, const QString& pattern) {
    program.pressHotKey(keys, pattern);
  }
  QPoint editorImageCentre() { return program.editorImageCentre(); }
  QImage pastedImage() {
    QByteArray png;
    EXPECT_EQ(run("xclip", {"-selection", "clipboard", "-t", "image/png", "-o"}, &png), QString());
    return QImage::fromData(png, "PNG");
  }
  QSize composedSize(QSize image) {
    UserDefaults defaults("main-road-expected");
    AppSettings settings(defaults);
    QImage blank(image, QImage::Format_ARGB32_Premultiplied);
    CaptureDocument::Setup setup{ImageRef::make(blank)};
    setup.composition = settings.compositionDefaults();
    const Size size = CaptureDocument::make(std::move(setup))->snapshot().canvasSize();
    return QSize(int(std::lround(size.width)), int(std::lround(size.height)));
  }

  test::ProgramUnderTest program;
};

TEST_F(MainRoad, AreaHotKeySelectionEditorDrawUndoRedoCopy) {
  pressHotKey("ctrl+shift+2", "Area selector ready in [0-9.]+ seconds");
  drag({300, 200}, {700, 500});
  ASSERT_TRUE(waitForLog("Capture to editor: [0-9.]+ seconds, 400 × 300")) << program.output().toStdString();

  const QPoint centre = editorImageCentre();
  std::this_thread::sleep_for(500ms);
  drag(centre + QPoint(-80, -60), centre + QPoint(40, 10));
  xdotool({"key", "s"});
  drag(centre + QPoint(-20, 20), centre + QPoint(90, 70));
  xdotool({"key", "ctrl+z"});
  xdotool({"key", "ctrl+shift+z"});
  xdotool({"key", "ctrl+c"});
  ASSERT_TRUE(waitForLog("CopyToClipboard end")) << program.output().toStdString();

  QByteArray targets;
  ASSERT_EQ(run("xclip", {"-selection", "clipboard", "-t", "TARGETS", "-o"}, &targets), QString());
  EXPECT_TRUE(targets.contains("image/png"));
  EXPECT_FALSE(targets.contains("image/tiff"));
  EXPECT_FALSE(targets.contains("text/uri-list"));
  const QImage pasted = pastedImage();
  ASSERT_FALSE(pasted.isNull());
  EXPECT_EQ(pasted.size(), composedSize({400, 300}));
  EXPECT_FALSE(log().contains("Automatic screenshot save failed")) << program.output().toStdString();

  // The copy is also kept in the screenshot folder, by date, marked as a
  // screenshot.
  const QRegularExpression dated(
      "^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}-[0-9]{2}-[0-9]{2} Quillmark\\.png$");
  const QDir screenshots(QDir::homePath() + "/Pictures/Screenshots");
  QStringList kept;
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (kept.isEmpty() && std::chrono::steady_clock::now() < deadline) {
    kept = screenshots.entryList({"*.png"}, QDir::Files).filter(dated);
    std::this_thread::sleep_for(50ms);
  }
  ASSERT_EQ(kept.size(), 1) << screenshots.entryList().join(", ").toStdString();
  const QString file = screenshots.filePath(kept.front());
  EXPECT_EQ(QImage(file).size(), pasted.size());
  EXPECT_TRUE(ScreenshotFileMetadata::isScreenCapture(file.toStdString()));

  // The confirmation shows without taking the keyboard from the editor.
  QByteArray toast;
  EXPECT_EQ(run("xdotool", {"search", "--onlyvisible", "--name", "Copied to Clipboard"}, &toast),
            QString());
  EXPECT_FALSE(toast.trimmed().isEmpty());
  QByteArray active;
  run("xdotool", {"getactivewindow"}, &active);
  EXPECT_FALSE(toast.split('\n').contains(active.trimmed()));
}

TEST_F(MainRoad, FullScreenHotKeyOpensTheEditor) {
  pressHotKey("ctrl+shift+1", "Capture to editor: [0-9.]+ seconds, [0-9]+ × [0-9]+");
  EXPECT_GT(editorImageCentre().x(), 0);
}

// The visible windows whose name matches `pattern`.
QStringList visibleWindows(const QString& pattern) {
  QByteArray found;
  run("xdotool", {"search", "--onlyvisible", "--name", pattern}, &found);
  return QString::fromUtf8(found).split('\n', Qt::SkipEmptyParts);
}

// An alert of ours up, here the one for a file given to a second start that
// is not there: full-screen captures take it off the screen as they do our
// other windows, and none fails for it, one after another.
TEST_F(MainRoad, FullScreenCapturesSucceedWithAnAlertOfOursUp) {
  ASSERT_TRUE(program.waitForHotKeys()) << program.output().toStdString();
  const int windowsBefore = int(visibleWindows("^Quillmark$").size());
  test::ProgramUnderTest second;
  ASSERT_TRUE(second.start({"/nonexistent/Missing Picture.png"}));
  ASSERT_TRUE(program.waitForLog("Refused to import Missing Picture.png: no such file", 20s))
      << program.output().toStdString();
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (int(visibleWindows("^Quillmark$").size()) <= windowsBefore &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(100ms);
  }
  ASSERT_GT(int(visibleWindows("^Quillmark$").size()), windowsBefore) << "no alert showed";

  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE(testing::Message() << "capture " << round);
    pressHotKey("ctrl+shift+1",
                "Capture to editor: [0-9.]+ seconds|Own windows still on the screen");
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(program.count("Capture to editor: [0-9.]+ seconds"), round)
        << program.output().toStdString();
    ASSERT_EQ(program.count("Own windows still on the screen"), 0)
        << program.output().toStdString();
  }
}

// Another program's window that can take the focus.
class OtherWindow {
 public:
  OtherWindow() : m_connection(xcb_connect(nullptr, nullptr)) {
    if (xcb_connection_has_error(m_connection)) return;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
    m_window = xcb_generate_id(m_connection);
    const std::uint32_t values[] = {screen->white_pixel};
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, screen->root, 40, 40, 320, 200,
                      0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL,
                      values);
    const char* title = "Focus Keeper";
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_window, XCB_ATOM_WM_NAME,
                        XCB_ATOM_STRING, 8, std::uint32_t(std::strlen(title)), title);
    xcb_map_window(m_connection, m_window);
    xcb_flush(m_connection);
  }
  ~OtherWindow() { xcb_disconnect(m_connection); }

  std::uint32_t id() const { return m_window; }
  void destroy() {
    xcb_destroy_window(m_connection, m_window);
    std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
  }

 private:
  xcb_connection_t* m_connection;
  xcb_window_t m_window = 0;
};

std::uint32_t activeWindow() {
  QByteArray active;
  if (!run("xdotool", {"getactivewindow"}, &active).isEmpty()) return 0;
  return active.trimmed().toUInt();
}

bool becomesActive(std::uint32_t window) {
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (std::chrono::steady_clock::now() < deadline) {
    if (activeWindow() == window) return true;
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

// The program that had the focus when a capture was asked for has it again
// once the editor closes, and after a cancelled selection; a program whose
// window has gone meanwhile is left alone.
TEST_F(MainRoad, TheFocusGoesBackToTheProgramThatHadItBeforeTheCapture) {
  // The program greets with a window of its own first; the other program
  // takes the focus after that.
  const auto shown = std::chrono::steady_clock::now() + 5s;
  while (!test::windowShown("Quillmark") && std::chrono::steady_clock::now() < shown) {
    std::this_thread::sleep_for(100ms);
  }
  std::this_thread::sleep_for(300ms);
  OtherWindow other;
  ASSERT_NE(other.id(), 0u);
  const auto focusOther = [&] {
    xdotool({"windowactivate", "--sync", QString::number(other.id())});
    ASSERT_TRUE(becomesActive(other.id()));
  };
  const auto copyAndClose = [&](int round) {
    ASSERT_TRUE(program.waitForCount("Capture to editor: [0-9.]+ seconds", round, 20s))
        << program.output().toStdString();
    // The keys go to the editor once it has the focus.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    const QString editors = QStringLiteral("Quillmark|Image|Screenshot");
    while (!visibleWindows(editors).contains(QString::number(activeWindow())) &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(50ms);
    }
    xdotool({"key", "ctrl+c"});
    ASSERT_TRUE(program.waitForCount("CopyToClipboard end", round, 20s))
        << program.output().toStdString();
  };

  focusOther();
  pressHotKey("ctrl+shift+1", "Capture to editor: [0-9.]+ seconds");
  copyAndClose(1);
  EXPECT_TRUE(becomesActive(other.id())) << "after Copy + Close";
  EXPECT_EQ(program.count("Focus handed back to window"), 1) << program.output().toStdString();

  focusOther();
  pressHotKey("ctrl+shift+2", "Area selector ready in [0-9.]+ seconds");
  // The selection takes the keyboard a moment after it shows: Escape until
  // it has closed.
  const auto closing = std::chrono::steady_clock::now() + 20s;
  while (test::windowShown("Capture Screen Area") && std::chrono::steady_clock::now() < closing) {
    xdotool({"key", "Escape"});
    std::this_thread::sleep_for(100ms);
  }
  ASSERT_FALSE(test::windowShown("Capture Screen Area")) << program.output().toStdString();
  EXPECT_TRUE(becomesActive(other.id())) << "after the selection was cancelled";
  EXPECT_EQ(program.count("Focus handed back to window"), 2) << program.output().toStdString();

  focusOther();
  pressHotKey("ctrl+shift+1", "Capture to editor: [0-9.]+ seconds");
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_EQ(program.count("Capture to editor: [0-9.]+ seconds"), 2)
      << program.output().toStdString();
  other.destroy();
  copyAndClose(2);
  EXPECT_TRUE(program.waitForLog("Focus not handed back: window [0-9]+ has gone"))
      << program.output().toStdString();
  EXPECT_EQ(program.count("Focus handed back to window"), 2);
}

}  // namespace
}  // namespace quillmark
