// The built program's full-screen captures over a plain desktop that draws
// its one colour itself: each waits for what its windows uncovered to be
// drawn again and no longer, never to its bound because the picture is
// flat, and the kept picture shows the desktop where they stood.

#include "tests/e2e/CaptureTestClientProcess.h"
#include "tests/e2e/ProgramUnderTest.h"
#include "tests/e2e/ReturningUser.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QFile>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QRegularExpression>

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
  // Once only, unless the hot key was not yet registered: a second press
  // would capture again.
  test::sendInput({"key", "ctrl+shift+1"});
  if (!program.waitForLog(editorShown, 15s)) test::sendInput({"key", "ctrl+shift+1"});
  ASSERT_TRUE(program.waitForLog(editorShown, 20s)) << program.log().toStdString();
  QRect editor;
  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE(testing::Message() << "capture with the editor open " << round);
    editor = shownEditor();
    ASSERT_FALSE(editor.isNull()) << program.log().toStdString();
    const int before = program.count(editorShown);
    test::sendInput({"key", "ctrl+shift+1"});
    ASSERT_TRUE(program.waitForCount(editorShown, before + 1, 20s)) << program.log().toStdString();
  }
  ASSERT_FALSE(shownEditor().isNull());
  // Again if the editor had not yet the keyboard.
  test::sendInput({"key", "ctrl+c"});
  if (!program.waitForLog(QStringLiteral("CopyToClipboard end"), 10s))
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

}  // namespace
}  // namespace quillmark
