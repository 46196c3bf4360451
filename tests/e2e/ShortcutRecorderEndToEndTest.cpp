// The shortcut recorder on a real X display under openbox, driven by xdotool:
// a click starts recording, a combination with Ctrl, Alt or Meta is handed
// over with its position key code and modifiers, anything else keeps
// recording, and Escape, a click elsewhere or leaving the window end it,
// each time with one report. Application shortcuts stay quiet meanwhile.

#include "app/chrome/ShortcutRecorder.h"
#include "tests/support/Driving.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QPushButton>
#include <QShortcut>
#include <QStandardPaths>
#include <QWidget>
#include <QWindow>

#include <functional>
#include <vector>

namespace quillmark {
namespace {

using test::settle;
using test::waitFor;
using test::xdotool;

// Each test gets a fresh fixture, so the logs start empty. SetUp wires the recorder's two
// callbacks to recorded and changes, and the tests drive the window only through xdotool, then
// compare those logs with what the recorder should have reported.
class ShortcutRecorderEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    QUILLMARK_REQUIRE_DISPLAY();
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) {
      GTEST_SKIP() << "xdotool is not installed";
    }
    window.setWindowTitle(QStringLiteral("Recorder"));
    window.resize(260, 140);
    // The window is the parent of the recorder, the button and the shortcut and deletes them, so
    // the raw pointers must not be deleted here.
    recorder = new ShortcutRecorder(CaptureShortcut::defaultArea, &window);
    recorder->setGeometry(20, 20, 180, 36);
    elsewhere = new QPushButton(QStringLiteral("Elsewhere"), &window);
    elsewhere->setGeometry(20, 80, 100, 30);
    recorder->onRecord = [this](const CaptureShortcut& shortcut) { recorded.push_back(shortcut); };
    recorder->onRecordingChanged = [this](bool active) { changes.push_back(active); };
    // The same combination as one of the rows recorded below, so a key press that slipped past the
    // recorder would show up in shortcutsFired.
    auto* appShortcut = new QShortcut(QKeySequence(QStringLiteral("Ctrl+Alt+K")), &window);
    QObject::connect(appShortcut, &QShortcut::activated, [this] { ++shortcutsFired; });
    window.show();
    ASSERT_TRUE(
        waitFor([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }));
    // xdotool sends keys to whichever window has the focus, so both the window manager and Qt must
    // regard this one as active before a test types.
    ASSERT_TRUE(xdotool({"windowactivate", "--sync", QString::number(window.winId())}));
    ASSERT_TRUE(waitFor([&] { return window.isActiveWindow(); }));
  }

  // A failed ASSERT in this helper, as in startRecording and press, returns from the helper only;
  // the calling test runs on.
  void click(QWidget* widget) {
    const QPoint centre = widget->mapToGlobal(widget->rect().center());
    // No --sync: it waits for a movement, and the pointer may already be there.
    ASSERT_TRUE(xdotool({"mousemove", QString::number(centre.x()), QString::number(centre.y())}));
    settle(50);
    ASSERT_TRUE(xdotool({"click", "1"}));
  }

  // Clearing first limits changes to this recording, so the exact comparison also catches a start
  // that is reported twice.
  void startRecording() {
    changes.clear();
    click(recorder);
    ASSERT_TRUE(waitFor([&] { return recorder->recording(); }));
    EXPECT_EQ(changes, std::vector<bool>{true});
  }

  void press(const char* keys) { ASSERT_TRUE(xdotool({"key", "--clearmodifiers", keys})); }

  std::vector<CaptureShortcut> recorded;
  std::vector<bool> changes;
  int shortcutsFired = 0;
  QWidget window;
  ShortcutRecorder* recorder = nullptr;
  QPushButton* elsewhere = nullptr;
};

TEST_F(ShortcutRecorderEndToEnd, CombinationsWithAModifierAreHandedOverByPosition) {
  struct Row {
    const char* keys;
    CaptureShortcut expected;
  };
  // Across the rows the modifiers combine as bits: Ctrl 0x100, Shift 0x200, Alt 0x800 and Super
  // 0x1000, so ctrl+alt gives 0x900 and alt+shift gives 0xA00.
  const Row rows[] = {
      {"ctrl+shift+5", {23, 0x300}},
      {"ctrl+alt+k", {40, 0x900}},
      {"alt+shift+m", {46, 0xA00}},
      {"super+j", {38, 0x1000}},
  };
  for (const Row& row : rows) {
    recorded.clear();
    startRecording();
    // Shift alone does not make a combination, so this press must neither end the recording nor
    // reach recorded; the pause gives a wrong report time to arrive.
    press("shift+a");
    settle();
    EXPECT_TRUE(recorder->recording()) << row.keys;
    EXPECT_TRUE(recorded.empty());
    press(row.keys);
    ASSERT_TRUE(waitFor([&] { return !recorded.empty(); })) << row.keys;
    EXPECT_EQ(recorded.front(), row.expected) << row.keys;
    EXPECT_FALSE(recorder->recording());
    // A late second report would arrive during this pause and break the exact match below.
    settle(100);
    EXPECT_EQ(changes, (std::vector<bool>{true, false}));
  }
  // The application's own Ctrl+Alt+K never fired while the recorder listened.
  EXPECT_EQ(shortcutsFired, 0);
  // With recording over, the same keys do fire the shortcut, which shows that the zero above was
  // not due to a dead shortcut.
  press("ctrl+alt+k");
  EXPECT_TRUE(waitFor([&] { return shortcutsFired == 1; }));
}

TEST_F(ShortcutRecorderEndToEnd, EscapeAClickElsewhereOrLeavingTheWindowEndRecording) {
  QWidget second;
  second.setWindowTitle(QStringLiteral("Second"));
  second.setGeometry(400, 300, 200, 100);
  second.show();
  ASSERT_TRUE(waitFor([&] { return second.windowHandle() && second.windowHandle()->isExposed(); }));
  // Showing the second window may have taken the focus, so the first is activated again.
  ASSERT_TRUE(xdotool({"windowactivate", "--sync", QString::number(window.winId())}));
  ASSERT_TRUE(waitFor([&] { return window.isActiveWindow(); }));

  struct Ending {
    const char* name;
    std::function<void()> end;
  };
  const Ending endings[] = {
      {"escape", [&] { press("Escape"); }},
      {"click elsewhere", [&] { click(elsewhere); }},
      {"leave the window",
       [&] {
         xdotool({"windowactivate", "--sync", QString::number(second.winId())});
       }},
  };
  for (const Ending& ending : endings) {
    // Needed in each round, since an ending may leave another window active.
    ASSERT_TRUE(xdotool({"windowactivate", "--sync", QString::number(window.winId())}));
    ASSERT_TRUE(waitFor([&] { return window.isActiveWindow(); }));
    startRecording();
    ending.end();
    ASSERT_TRUE(waitFor([&] { return !recorder->recording(); })) << ending.name;
    settle(150);
    EXPECT_EQ(changes, (std::vector<bool>{true, false})) << ending.name;
    // recorded is not cleared between rounds, so a combination handed over by an earlier ending
    // would fail here too.
    EXPECT_TRUE(recorded.empty()) << ending.name;
    // An ending without a new combination leaves the label of the default shortcut given to the
    // constructor.
    EXPECT_EQ(recorder->text(), "Ctrl+Shift+2") << ending.name;
  }
}

}  // namespace
}  // namespace quillmark
