// The built program's full-screen captures over a plain desktop that draws
// its one colour itself: each waits for what its windows uncovered to be
// drawn again and no longer, never to its bound because the picture is
// flat, and the kept picture shows the desktop where they stood.

#include "tests/e2e/CaptureTestClientProcess.h"
#include "tests/e2e/ProgramUnderTest.h"
#include "tests/e2e/ReturningUser.h"
#include "tests/support/Driving.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QFile>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QRegularExpression>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace quillmark {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const QString editorShown = QStringLiteral("Capture to editor: [0-9.]+ seconds");

// The editor's frame, waited for: its title ends in the picture's size.
QRect shownEditor() {
  const auto deadline = Clock::now() + 20s;
  QRect editor;
  while (editor.isNull() && Clock::now() < deadline) {
    editor = test::shownWindow(QStringLiteral(" px$"));
    if (editor.isNull()) std::this_thread::sleep_for(100ms);
  }
  return editor;
}

// The windows, shown or not, whose name matches `pattern`.
int windowsNamed(const QString& pattern) {
  QByteArray found;
  test::run(QStringLiteral("xdotool"), {"search", "--name", pattern}, &found);
  return int(QString::fromUtf8(found).split('\n', Qt::SkipEmptyParts).size());
}

// How many of the pixels in `area`, one in four each way, are neither `plain`
// nor the kept picture's own transparent corners.
int otherPixels(const QImage& image, const QRect& area, QColor plain) {
  int other = 0;
  for (int y = area.top(); y <= area.bottom(); y += 4) {
    for (int x = area.left(); x <= area.right(); x += 4) {
      const QColor pixel = image.pixelColor(x, y);
      other += pixel.alpha() == 255 && pixel != plain;
    }
  }
  return other;
}

// Once with the welcome window up, then three times with the last capture's
// editor open: every capture logs that the windows below were redrawn, none
// that they had not settled by the bound.
TEST(CaptureWait, OverAPlainDrawnDesktopEveryCaptureEndsOnceWhatOurWindowsUncoveredIsDrawn) {
  QUILLMARK_REQUIRE_DISPLAY();
  test::setUpAsReturningUser(true);
  if (HasFatalFailure()) return;
  const QColor plain(0xd8, 0xd8, 0xd8);
  test::TestClient desktop({"drawn", "Desktop", "0", "0", "1920", "1080", "d8d8d8"});
  ASSERT_EQ(desktop.windows.size(), 1u);
  test::ProgramUnderTest program;
  ASSERT_TRUE(program.start());
  ASSERT_FALSE(test::waitForWindow(QStringLiteral("^Quillmark$"), 30s).isEmpty())
      << program.log().toStdString();
  program.pressHotKey(QStringLiteral("ctrl+shift+1"), editorShown);
  ASSERT_FALSE(HasFatalFailure());
  QRect editor;
  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE(testing::Message() << "capture with the editor open " << round);
    editor = shownEditor();
    ASSERT_FALSE(editor.isNull()) << program.log().toStdString();
    program.pressHotKey(QStringLiteral("ctrl+shift+1"), editorShown);
    ASSERT_FALSE(HasFatalFailure());
  }
  ASSERT_FALSE(shownEditor().isNull());
  ASSERT_TRUE(test::waitForActiveWindow(QStringLiteral(" px$"))) << program.log().toStdString();
  test::sendInput({"key", "ctrl+c"});
  ASSERT_TRUE(program.waitForLog(QStringLiteral("CopyToClipboard end"), 20s))
      << program.log().toStdString();

  const int captures = program.count(editorShown);
  const QString log = program.log();
  EXPECT_EQ(program.count(QStringLiteral("windows below not settled")), 0) << log.toStdString();
  EXPECT_EQ(program.count(QStringLiteral("windows below redrawn in")), captures)
      << log.toStdString();

  const QString file = test::keptScreenshot(10s);
  ASSERT_FALSE(file.isEmpty()) << log.toStdString();
  const QImage image(file);
  ASSERT_EQ(image.size(), QSize(1920, 1080)) << file.toStdString();
  const Rect client = desktop.frame(desktop.windows.front());
  const QRect area =
      editor & image.rect() &
      QRect(int(client.minX()), int(client.minY()), int(client.width()), int(client.height()));
  ASSERT_FALSE(area.isEmpty());
  // The kept picture's rounded corners are its own, not the screen's.
  int other = 0;
  QPoint first;
  for (int y = area.top(); y <= area.bottom(); y += 4) {
    for (int x = area.left(); x <= area.right(); x += 4) {
      const QColor pixel = image.pixelColor(x, y);
      if (pixel.alpha() < 255 || pixel == plain) continue;
      if (!other++) first = QPoint(x, y);
    }
  }
  EXPECT_EQ(other, 0) << "the last capture does not show the desktop where the editor stood, "
                      << "first at " << first.x() << ", " << first.y() << " in " << area.x() << ", "
                      << area.y() << " " << area.width() << " × " << area.height();
  if (other && std::getenv("QUILLMARK_SCREENSHOT_DIR")) {
    QFile::copy(file, QString("%1/capture-wait.png").arg(std::getenv("QUILLMARK_SCREENSHOT_DIR")));
  }
  QFile::remove(file);
}

// A capture that failed because the window manager hung leaves its alert up,
// shown while the window manager still hung. Once the window manager answers
// again, every full-screen capture with that alert up succeeds, the alert off
// the screen as our other windows are, and the picture shows the desktop
// where the alert stood.
class FailedCaptureAlert : public ::testing::TestWithParam<bool> {};

TEST_P(FailedCaptureAlert, NeitherFailsNorShowsInTheCapturesAfterIt) {
  QUILLMARK_REQUIRE_DISPLAY();
  const bool editorOpen = GetParam();
  const pid_t windowManager = test::windowManagerProcess();
  ASSERT_GT(windowManager, 0);
  struct Resume {
    pid_t process;
    ~Resume() { kill(process, SIGCONT); }
  } resume{windowManager};
  test::setUpAsReturningUser(true);
  if (HasFatalFailure()) return;
  const QColor plain(0xd8, 0xd8, 0xd8);
  test::TestClient desktop({"drawn", "Desktop", "0", "0", "1920", "1080", "d8d8d8"});
  ASSERT_EQ(desktop.windows.size(), 1u);
  test::ProgramUnderTest program;
  ASSERT_TRUE(program.start());
  ASSERT_FALSE(test::waitForWindow(QStringLiteral("^Quillmark$"), 30s).isEmpty())
      << program.log().toStdString();
  const QString failed = QStringLiteral("Own windows still on the screen");
  ASSERT_TRUE(program.waitForHotKeys()) << program.log().toStdString();

  if (editorOpen) {
    program.pressHotKey(QStringLiteral("ctrl+shift+1"), editorShown);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_FALSE(shownEditor().isNull()) << program.log().toStdString();
  }
  const int captured = program.count(editorShown);
  const int named = windowsNamed(QStringLiteral("^Quillmark$"));
  // The welcome window's frame stays up while the window manager is stopped.
  kill(windowManager, SIGSTOP);
  program.pressHotKey(QStringLiteral("ctrl+shift+1"), failed);
  ASSERT_FALSE(HasFatalFailure());
  // The alert asks to be mapped while the window manager is still stopped.
  ASSERT_TRUE(
      test::waitFor([&] { return windowsNamed(QStringLiteral("^Quillmark$")) > named; }, 10000))
      << program.log().toStdString();
  kill(windowManager, SIGCONT);
  const QRect alert = [] {
    const auto deadline = Clock::now() + 20s;
    QRect shown;
    while (shown.isNull() && Clock::now() < deadline) {
      shown = test::shownWindow(QStringLiteral("^Quillmark$"));
      if (shown.isNull()) std::this_thread::sleep_for(100ms);
    }
    return shown;
  }();
  ASSERT_FALSE(alert.isNull()) << "no alert showed\n" << program.log().toStdString();

  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE(testing::Message() << "capture with the alert up " << round);
    program.pressHotKey(QStringLiteral("ctrl+shift+1"), editorShown + "|" + failed);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(program.count(failed), 1) << program.log().toStdString();
    ASSERT_EQ(program.count(editorShown), captured + round);
    ASSERT_FALSE(shownEditor().isNull()) << program.log().toStdString();
  }
  // The alert holds the keyboard from the editor until it is answered.
  const QString alertId = test::waitForWindow(QStringLiteral("^Quillmark$"), 10s);
  ASSERT_FALSE(alertId.isEmpty()) << "the alert did not come back";
  test::sendInput({"windowactivate", "--sync", alertId});
  ASSERT_TRUE(test::waitForActiveWindow(QStringLiteral("^Quillmark$")));
  test::sendInput({"key", "Return"});
  ASSERT_TRUE(
      test::waitFor([] { return !test::windowShown(QStringLiteral("^Quillmark$")); }, 20000));
  const QString editorId = test::waitForWindow(QStringLiteral(" px$"), 10s);
  ASSERT_FALSE(editorId.isEmpty());
  test::sendInput({"windowactivate", "--sync", editorId});
  ASSERT_TRUE(test::waitForActiveWindow(QStringLiteral(" px$"))) << program.log().toStdString();
  test::sendInput({"key", "ctrl+c"});
  ASSERT_TRUE(program.waitForLog(QStringLiteral("CopyToClipboard end"), 20s))
      << program.log().toStdString();

  const QString file = test::keptScreenshot(10s);
  ASSERT_FALSE(file.isEmpty()) << program.log().toStdString();
  const QImage image(file);
  ASSERT_EQ(image.size(), QSize(1920, 1080)) << file.toStdString();
  const int other = otherPixels(image, alert & image.rect(), plain);
  EXPECT_EQ(other, 0) << "the alert is in the picture, at " << alert.x() << ", " << alert.y() << " "
                      << alert.width() << " × " << alert.height();
  if (other && std::getenv("QUILLMARK_SCREENSHOT_DIR")) {
    QFile::copy(file,
                QString("%1/capture-after-alert.png").arg(std::getenv("QUILLMARK_SCREENSHOT_DIR")));
  }
  QFile::remove(file);
}

// With the welcome window up when the capture failed, and with an editor.
INSTANTIATE_TEST_SUITE_P(CaptureWait, FailedCaptureAlert, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "WithAnEditorOpen" : "WithTheWelcomeWindowUp";
                         });

}  // namespace
}  // namespace quillmark
