// The program's windows on a 1366 × 768 screen under openbox, driven as a
// user drives them through xdotool: every window's frame, title bar and
// borders included, lies on the screen; the keys the menus show work in each
// window; a quick click on a window's background leaves it where it was
// while a drag moves it with the pointer, to the pixel; the editor opens
// where it was at every restart.

#include "tests/e2e/ProgramUnderTest.h"
#include "tests/e2e/ShellHost.h"
#include "tests/e2e/WindowFrames.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPixmap>
#include <QProcess>
#include <QRect>
#include <QScreen>
#include <QThread>

#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>

namespace quillmark {
namespace {

using namespace std::chrono_literals;
using test::Host;
using Clock = std::chrono::steady_clock;

const QRect kScreen(0, 0, 1366, 768);

std::optional<QString> xdotoolOutput(const QStringList& arguments) {
  QProcess process;
  process.start(QStringLiteral("xdotool"), arguments);
  if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit ||
      process.exitCode() != 0)
    return std::nullopt;
  return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

QString visibleWindow(const QString& title, std::chrono::milliseconds timeout = 10s) {
  return test::waitForWindow("^" + title + "$", timeout);
}

// An editor, titled by its document's name and the picture's size.
QString editorWindow(const QString& name) {
  return test::waitForWindow("^" + name + " .* px$");
}

// Whether no window of that title shows within the time.
bool goneWithin(const QString& title, std::chrono::milliseconds timeout = 5s) {
  const auto deadline = Clock::now() + timeout;
  do {
    const std::optional<QString> found =
        xdotoolOutput({"search", "--onlyvisible", "--name", "^" + title + "$"});
    if (!found || found->isEmpty()) return true;
    QThread::msleep(100);
  } while (Clock::now() < deadline);
  return false;
}

using Display = test::WindowFrames;

QString describe(const std::optional<QRect>& rect) {
  if (!rect) return QStringLiteral("no frame");
  return QStringLiteral("%1,%2 %3x%4")
      .arg(rect->x())
      .arg(rect->y())
      .arg(rect->width())
      .arg(rect->height());
}

// The window's frame comes to lie on the screen; the last frame seen.
std::optional<QRect> settlesOnScreen(const Display& display, const QString& window) {
  const auto deadline = Clock::now() + 5s;
  std::optional<QRect> frame;
  do {
    frame = display.frameOf(window);
    if (frame && kScreen.contains(*frame)) break;
    QThread::msleep(100);
  } while (Clock::now() < deadline);
  return frame;
}

// The whole screen, window manager's frames included, when screenshots are
// asked for.
void shootScreen(const QString& name) {
  const QString folder = qEnvironmentVariable("QUILLMARK_SCREENSHOT_DIR");
  if (folder.isEmpty()) return;
  QThread::msleep(500);
  QScreen* screen = QGuiApplication::primaryScreen();
  ASSERT_TRUE(screen);
  EXPECT_TRUE(screen->grabWindow(0).save(folder + "/" + name + ".png", "PNG"));
}

void activate(const QString& window) {
  xdotoolOutput({"windowactivate", "--sync", window});
  QThread::msleep(200);
}

void key(const QString& window, const QString& keys) {
  activate(window);
  ASSERT_TRUE(xdotoolOutput({"key", "--clearmodifiers", keys}));
}

// Escape on the first-run window skips the setup; the welcome window follows.
QString skipSetup(const QString& wizard) {
  QString welcome;
  for (int attempt = 0; attempt < 3 && welcome.isEmpty(); ++attempt) {
    key(wizard, QStringLiteral("Escape"));
    welcome = visibleWindow(QStringLiteral("Quillmark"), 4s);
  }
  return welcome;
}

class SmallScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    QUILLMARK_REQUIRE_DISPLAY();
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen || screen->geometry() != kScreen)
      GTEST_SKIP() << "needs the 1366x768 display its test gives it (run through ctest)";
  }
};

TEST_F(SmallScreen, EveryWindowLiesOnTheScreenWithItsFrame) {
  Host host(test::makeTemporaryFolder("small-screen"));
  ASSERT_TRUE(host.started());
  const Display display;
  const auto expectOnScreen = [&](const QString& title) {
    const QString window = visibleWindow(title);
    EXPECT_FALSE(window.isEmpty()) << title.toStdString() << " never showed";
    if (window.isEmpty()) return window;
    const std::optional<QRect> frame = settlesOnScreen(display, window);
    EXPECT_TRUE(frame && kScreen.contains(*frame))
        << title.toStdString() << ": its frame is at " << describe(frame).toStdString();
    return window;
  };

  // The first-run window, as tall as the screen allows.
  const QString wizard = expectOnScreen(QStringLiteral("Welcome to Quillmark"));
  ASSERT_FALSE(wizard.isEmpty());
  shootScreen(QStringLiteral("wizard-1366x768-light"));
  const QString welcome = skipSetup(wizard);
  ASSERT_FALSE(welcome.isEmpty());
  expectOnScreen(QStringLiteral("Quillmark"));
  shootScreen(QStringLiteral("welcome-1366x768-light"));

  ASSERT_TRUE(host.ask(QStringLiteral("choose Settings\u2026"), "chose"));
  expectOnScreen(QStringLiteral("Quillmark Settings"));
  ASSERT_TRUE(host.ask(QStringLiteral("show assistants"), "showing"));
  expectOnScreen(QStringLiteral("Assistant Connections"));
  ASSERT_TRUE(host.ask(QStringLiteral("choose Help & Support\u2026"), "chose"));
  expectOnScreen(QStringLiteral("Quillmark Help & Support"));
  shootScreen(QStringLiteral("help-1366x768-light"));

  // An editor for a picture larger than the screen.
  host.present(QStringLiteral("Large"), QSize(2400, 1600), QStringLiteral("3366CC"));
  const QString editor = editorWindow(QStringLiteral("Large"));
  ASSERT_FALSE(editor.isEmpty());
  const std::optional<QRect> editorFrame = settlesOnScreen(display, editor);
  EXPECT_TRUE(editorFrame && kScreen.contains(*editorFrame))
      << "the editor's frame is at " << describe(editorFrame).toStdString();
}

TEST_F(SmallScreen, ThePermissionGuideLiesOnTheScreenWithItsFrame) {
  Host host(test::makeTemporaryFolder("small-screen-guide"), {"--denied"});
  ASSERT_TRUE(host.started());
  ASSERT_TRUE(host.ask(QStringLiteral("wizard-done"), "wizard-done"));
  ASSERT_TRUE(host.ask(QStringLiteral("choose Capture Full Screen"), "chose"));
  const QString guide = test::waitForWindow(QStringLiteral("^Set Up Screenshots"));
  ASSERT_FALSE(guide.isEmpty());
  const Display display;
  const std::optional<QRect> frame = settlesOnScreen(display, guide);
  EXPECT_TRUE(frame && kScreen.contains(*frame))
      << "the guide's frame is at " << describe(frame).toStdString();
}

// Screenshots for the record: the first-run and welcome windows in dark, and
// the editor's tool hint beside the bottom row of controls in both looks.
TEST_F(SmallScreen, ScreenshotsOfTheWindowsAndTheToolHint) {
  if (qEnvironmentVariable("QUILLMARK_SCREENSHOT_DIR").isEmpty())
    GTEST_SKIP() << "only makes screenshots";
  const auto home = test::makeTemporaryFolder("small-screen-shots");
  {
    // Stored dark, the setup offers dark when it comes again.
    Host first(home);
    ASSERT_TRUE(first.started());
    ASSERT_FALSE(visibleWindow(QStringLiteral("Welcome to Quillmark")).isEmpty());
    ASSERT_TRUE(first.ask(QStringLiteral("appearance dark"), "appearance"));
    QThread::msleep(500);
  }
  Host host(home);
  ASSERT_TRUE(host.started());
  const QString wizard = visibleWindow(QStringLiteral("Welcome to Quillmark"));
  ASSERT_FALSE(wizard.isEmpty());
  const Display display;
  settlesOnScreen(display, wizard);
  shootScreen(QStringLiteral("wizard-1366x768-dark"));
  ASSERT_FALSE(skipSetup(wizard).isEmpty());
  shootScreen(QStringLiteral("welcome-1366x768-dark"));

  host.present(QStringLiteral("Hint"), QSize(1600, 1000), QStringLiteral("D8DEE9"));
  const QString editor = editorWindow(QStringLiteral("Hint"));
  ASSERT_FALSE(editor.isEmpty());
  settlesOnScreen(display, editor);
  activate(editor);
  for (const char* look : {"light", "dark"}) {
    ASSERT_TRUE(host.ask(QStringLiteral("appearance ") + look, "appearance"));
    // In from elsewhere, so the canvas sees the pointer arrive.
    xdotoolOutput({"mousemove", "--window", editor, "300", "300"});
    QThread::msleep(300);
    ASSERT_TRUE(host.ask(QStringLiteral("point-near-duplicate"), "pointed"));
    shootScreen(QStringLiteral("editor-arrow-hint-1366x768-") + look);
  }
}

TEST_F(SmallScreen, TheMenusKeysWorkInEachWindow) {
  Host host(test::makeTemporaryFolder("small-screen-keys"));
  ASSERT_TRUE(host.started());
  const QString welcome = skipSetup(visibleWindow(QStringLiteral("Welcome to Quillmark")));
  ASSERT_FALSE(welcome.isEmpty());
  const QString settingsTitle = QStringLiteral("Quillmark Settings");
  const QString assistantsTitle = QStringLiteral("Assistant Connections");

  // Ctrl+, in the welcome window opens Settings; Escape and Ctrl+W close it.
  key(welcome, QStringLiteral("ctrl+comma"));
  QString settings = visibleWindow(settingsTitle);
  ASSERT_FALSE(settings.isEmpty()) << "Ctrl+, in the welcome window";
  key(settings, QStringLiteral("Escape"));
  EXPECT_TRUE(goneWithin(settingsTitle)) << "Escape in Settings";
  key(welcome, QStringLiteral("ctrl+comma"));
  settings = visibleWindow(settingsTitle);
  ASSERT_FALSE(settings.isEmpty());
  key(settings, QStringLiteral("ctrl+w"));
  EXPECT_TRUE(goneWithin(settingsTitle)) << "Ctrl+W in Settings";

  // The same in Assistant Connections, and Ctrl+, from there.
  ASSERT_TRUE(host.ask(QStringLiteral("show assistants"), "showing"));
  QString assistants = visibleWindow(assistantsTitle);
  ASSERT_FALSE(assistants.isEmpty());
  key(assistants, QStringLiteral("Escape"));
  EXPECT_TRUE(goneWithin(assistantsTitle)) << "Escape in Assistant Connections";
  ASSERT_TRUE(host.ask(QStringLiteral("show assistants"), "showing"));
  assistants = visibleWindow(assistantsTitle);
  ASSERT_FALSE(assistants.isEmpty());
  key(assistants, QStringLiteral("ctrl+comma"));
  settings = visibleWindow(settingsTitle);
  EXPECT_FALSE(settings.isEmpty()) << "Ctrl+, in Assistant Connections";
  if (!settings.isEmpty()) key(settings, QStringLiteral("ctrl+w"));
  EXPECT_TRUE(goneWithin(settingsTitle));
  key(assistants, QStringLiteral("ctrl+w"));
  EXPECT_TRUE(goneWithin(assistantsTitle)) << "Ctrl+W in Assistant Connections";

  // An editor with its Help sheet open.
  host.present(QStringLiteral("Sheet"), QSize(400, 300), QStringLiteral("55AA33"));
  const QString editor = editorWindow(QStringLiteral("Sheet"));
  ASSERT_FALSE(editor.isEmpty());
  activate(editor);
  ASSERT_TRUE(host.ask(QStringLiteral("choose Help & Support\u2026"), "chose"));
  const QString help = visibleWindow(QStringLiteral("Quillmark Help & Support"));
  ASSERT_FALSE(help.isEmpty());
  key(help, QStringLiteral("ctrl+comma"));
  settings = visibleWindow(settingsTitle);
  EXPECT_FALSE(settings.isEmpty()) << "Ctrl+, with the Help sheet open";
  if (!settings.isEmpty()) key(settings, QStringLiteral("Escape"));
  EXPECT_TRUE(goneWithin(settingsTitle));

  // Ctrl+Q from the Help sheet ends the program.
  key(help, QStringLiteral("ctrl+q"));
  EXPECT_TRUE(host.finished()) << "Ctrl+Q with the Help sheet open";
}

TEST_F(SmallScreen, AQuickClickLeavesTheWindowWhereItIsAndADragMovesIt) {
  Host host(test::makeTemporaryFolder("small-screen-drag"));
  ASSERT_TRUE(host.started());
  const Display display;
  const QString welcome = skipSetup(visibleWindow(QStringLiteral("Welcome to Quillmark")));
  ASSERT_FALSE(welcome.isEmpty());
  const std::optional<QRect> start = settlesOnScreen(display, welcome);
  ASSERT_TRUE(start);
  activate(welcome);

  // The background at the top of the window, clear of every control.
  const QString x = QString::number(start->width() / 2);
  ASSERT_TRUE(xdotoolOutput({"mousemove", "--sync", "--window", welcome, x, "40"}));
  QThread::msleep(200);
  // A press and release together, as a touchpad's tap sends them, then the
  // pointer goes elsewhere.
  ASSERT_TRUE(xdotoolOutput({"click", "1"}));
  QThread::msleep(300);
  for (int step = 1; step <= 5; ++step) {
    xdotoolOutput({"mousemove_relative", "--", "30", "25"});
    QThread::msleep(60);
  }
  QThread::msleep(500);
  const std::optional<QRect> afterClick = display.frameOf(welcome);
  EXPECT_EQ(afterClick, start) << "the window followed the pointer after a click, to "
                               << describe(afterClick).toStdString();
  // Whatever came of it, a click ends a move the window manager still runs.
  xdotoolOutput({"click", "1"});
  QThread::msleep(200);

  // A real drag: the button held while the pointer travels.
  const std::optional<QRect> before = display.frameOf(welcome);
  ASSERT_TRUE(before);
  ASSERT_TRUE(xdotoolOutput({"mousemove", "--sync", "--window", welcome, x, "40"}));
  QThread::msleep(200);
  ASSERT_TRUE(xdotoolOutput({"mousedown", "1"}));
  QThread::msleep(150);
  for (int step = 1; step <= 10; ++step) {
    xdotoolOutput({"mousemove_relative", "--", "-8", "6"});
    QThread::msleep(60);
  }
  ASSERT_TRUE(xdotoolOutput({"mouseup", "1"}));
  // The point that was pressed stays under the pointer: the window goes the
  // pointer's whole way, the drag distance before the move began included.
  const std::optional<QRect> expected = before->translated(-80, 60);
  const auto deadline = Clock::now() + 5s;
  std::optional<QRect> dragged = display.frameOf(welcome);
  while (dragged != expected && Clock::now() < deadline) {
    QThread::msleep(50);
    dragged = display.frameOf(welcome);
  }
  EXPECT_EQ(dragged, expected) << describe(dragged).toStdString() << " for "
                               << describe(expected).toStdString();
}

// The editor at every start in one home: its frame lies on the screen from
// the moment it shows, and after a restart it stands where it stood, to the
// pixel, however many restarts.
TEST_F(SmallScreen, TheEditorOpensWhereItStoodAtEveryRestart) {
  const auto home = test::makeTemporaryFolder("small-screen-restarts");
  const Display display;
  std::optional<QRect> placed;
  for (int start = 1; start <= 4; ++start) {
    SCOPED_TRACE(start);
    Host host(home);
    ASSERT_TRUE(host.started());
    const QString id = host.present("Alpha", {320, 200}, "CC3344");
    ASSERT_TRUE(host.shows(id, "320x200 CC3344"));
    const QString editor = editorWindow("Alpha");
    ASSERT_FALSE(editor.isEmpty());
    // The first frame the window manager gives it.
    std::optional<QRect> frame;
    const auto framed = Clock::now() + 10s;
    while (!(frame = display.frameOf(editor)) && Clock::now() < framed) QThread::msleep(10);
    ASSERT_TRUE(frame);
    EXPECT_TRUE(kScreen.contains(*frame)) << "shown at " << describe(frame).toStdString();
    if (!placed) {
      placed = settlesOnScreen(display, editor);
    } else {
      const auto deadline = Clock::now() + 5s;
      while (frame != placed && Clock::now() < deadline) {
        QThread::msleep(50);
        frame = display.frameOf(editor);
      }
      EXPECT_EQ(frame, placed) << describe(frame).toStdString() << " after "
                               << describe(placed).toStdString();
    }
    // Ended as a logout ends it: what it keeps is written first.
    host.process().terminate();
    ASSERT_TRUE(host.finished());
  }
}

}  // namespace
}  // namespace quillmark
