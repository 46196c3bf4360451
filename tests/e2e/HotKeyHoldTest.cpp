// The built program's capture hot keys held as a hand holds them, through
// XTEST: every press starts its capture, however long the keys are held and
// wherever the release went, and a capture starts while the keys are still
// down.

#include "tests/e2e/OtherClient.h"
#include "tests/e2e/ProgramUnderTest.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <chrono>
#include <thread>

namespace quillmark {
namespace {

using namespace std::chrono_literals;

enum class HotKey { area, fullScreen };

const QString areaShown = QStringLiteral("Area selector ready in [0-9.]+ seconds");
const QString editorShown = QStringLiteral("Capture to editor: [0-9.]+ seconds");
const QString copyEnded = QStringLiteral("CopyToClipboard end");

class HotKeyHolds : public ::testing::Test {
 protected:
  void SetUp() override {
    QUILLMARK_REQUIRE_DISPLAY();
    ASSERT_TRUE(other.connected());
    shiftKey = other.keycode(XK_Shift_L);
    controlKey = other.keycode(XK_Control_L);
    ASSERT_TRUE(program.start());
    // Once one press got through, the program has its hot keys.
    program.pressUntilLogged("ctrl+shift+2", areaShown);
    ASSERT_FALSE(HasFatalFailure());
    endCapture(HotKey::area);
  }

  xcb_keycode_t digit(HotKey key) const { return key == HotKey::area ? twoKey : oneKey; }
  const QString& shown(HotKey key) const { return key == HotKey::area ? areaShown : editorShown; }

  // Presses the hot key, holds it `hold` and lets go; the capture must show.
  void pressFor(HotKey key, std::chrono::milliseconds hold) {
    const int before = program.count(shown(key));
    other.press({shiftKey, controlKey, digit(key)});
    std::this_thread::sleep_for(hold);
    other.release({shiftKey, controlKey, digit(key)});
    EXPECT_TRUE(program.waitForCount(shown(key), before + 1))
        << "held " << hold.count() << " ms, no capture:\n"
        << program.output().toStdString();
  }

  // Holds the hot key until the capture shows, so it must start on the
  // press; the wait's limit is the watchdog that lets go of the keys.
  void holdUntilShown(HotKey key) {
    const int before = program.count(shown(key));
    other.press({shiftKey, controlKey, digit(key)});
    const bool started = program.waitForCount(shown(key), before + 1, 8s);
    other.release({shiftKey, controlKey, digit(key)});
    EXPECT_TRUE(started) << "the capture waited for the release:\n"
                         << program.output().toStdString();
  }

  // Escape on the selection, Copy + Close in the editor, and waits until the
  // capture is over.
  void endCapture(HotKey key) {
    if (key == HotKey::area) {
      ASSERT_TRUE(waitUntil([] { return test::windowShown("Capture Screen Area"); }));
      // The selection takes the keyboard a moment after it shows.
      ASSERT_TRUE(waitUntil([] {
        test::sendInput({"key", "Escape"});
        return !test::windowShown("Capture Screen Area");
      })) << "the selection did not close:\n" << program.output().toStdString();
    } else {
      const int copies = program.count(copyEnded);
      ASSERT_GT(program.editorImageCentre().x(), 0);
      test::sendInput({"key", "ctrl+c"});
      ASSERT_TRUE(program.waitForCount(copyEnded, copies + 1)) << program.output().toStdString();
    }
  }

  static bool waitUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + 8s;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(100ms);
    }
    return true;
  }

  static constexpr xcb_keycode_t oneKey = 10;
  static constexpr xcb_keycode_t twoKey = 11;

  test::OtherClient other;
  test::ProgramUnderTest program;
  xcb_keycode_t shiftKey = 0;
  xcb_keycode_t controlKey = 0;
};

TEST_F(HotKeyHolds, EveryHoldOfEitherKeyStartsItsCapture) {
  struct Row {
    HotKey key;
    std::chrono::milliseconds hold;
  };
  // Each key twice in a row per hold: the second press is the one that a
  // release lost to the selection's keyboard grab used to swallow.
  for (const Row& row : {Row{HotKey::area, 15ms}, Row{HotKey::area, 15ms},
                         Row{HotKey::fullScreen, 15ms}, Row{HotKey::fullScreen, 15ms},
                         Row{HotKey::area, 100ms}, Row{HotKey::area, 100ms},
                         Row{HotKey::fullScreen, 100ms}, Row{HotKey::fullScreen, 100ms},
                         Row{HotKey::area, 300ms}, Row{HotKey::area, 300ms},
                         Row{HotKey::fullScreen, 300ms}, Row{HotKey::fullScreen, 300ms}}) {
    SCOPED_TRACE(testing::Message() << (row.key == HotKey::area ? "area" : "full screen") << ", "
                                    << row.hold.count() << " ms");
    pressFor(row.key, row.hold);
    endCapture(row.key);
    if (HasFatalFailure()) return;
  }
}

TEST_F(HotKeyHolds, KeysHeldUntilTheCaptureShows) {
  for (HotKey key : {HotKey::area, HotKey::area, HotKey::fullScreen, HotKey::fullScreen}) {
    holdUntilShown(key);
    endCapture(key);
    if (HasFatalFailure()) return;
  }
}

TEST_F(HotKeyHolds, TwentyAlternatingPressesAllHonoured) {
  for (int press = 0; press < 20; ++press) {
    const HotKey key = press % 2 == 0 ? HotKey::area : HotKey::fullScreen;
    SCOPED_TRACE(testing::Message() << "press " << press + 1);
    pressFor(key, 100ms);
    endCapture(key);
    if (HasFatalFailure()) return;
  }
}

}  // namespace
}  // namespace quillmark
