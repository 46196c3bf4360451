#pragma once

// The built program's capture hot keys held as a hand holds them, through
// XTEST, with the count of what every press started: the capture requests
// and the captures shown are counted exactly, and a last press of the area
// key, answered after every press before it, shows that nothing more runs.

#include "tests/e2e/OtherClient.h"
#include "tests/e2e/ProgramUnderTest.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace quillmark::test {

using namespace std::chrono_literals;

enum class HotKey { area, fullScreen };

inline const QString areaShown = QStringLiteral("Area selector ready in [0-9.]+ seconds");
inline const QString editorShown = QStringLiteral("Capture to editor: [0-9.]+ seconds");
inline const QString requested = QStringLiteral("CaptureRequested");
inline const QString ignored = QStringLiteral("Capture request ignored while a capture runs");
inline const QString copyEnded = QStringLiteral("CopyToClipboard end");

class HotKeyHolds : public ::testing::Test {
 protected:
  void SetUp() override {
    QUILLMARK_REQUIRE_DISPLAY();
    ASSERT_TRUE(other.connected());
    shiftKey = other.keycode(XK_Shift_L);
    controlKey = other.keycode(XK_Control_L);
    ASSERT_TRUE(program.start());
    // The first capture of the program, its welcome window up, closed as
    // the others are.
    program.pressHotKey("ctrl+shift+2", areaShown);
    ASSERT_FALSE(HasFatalFailure());
    ++m_requests;
    ++m_areas;
    endCapture(HotKey::area);
  }

  void TearDown() override {
    // A press that started a second capture may show only after the last
    // check; one more press, whose answer comes after it, settles that.
    if (!HasFatalFailure() && !IsSkipped()) expectNoCaptureRunning();
  }

  xcb_keycode_t digit(HotKey key) const { return key == HotKey::area ? twoKey : oneKey; }
  const QString& shown(HotKey key) const { return key == HotKey::area ? areaShown : editorShown; }

  // The capture of one press, and no other: one request more, and the one
  // more capture shown.
  void expectOneCapture(HotKey key, const std::string& what) {
    ++m_requests;
    ++(key == HotKey::area ? m_areas : m_editors);
    const int wanted = key == HotKey::area ? m_areas : m_editors;
    EXPECT_TRUE(program.waitForCount(shown(key), wanted, 20s)) << what << ", no capture:\n"
                                                               << program.output().toStdString();
    EXPECT_EQ(program.count(requested), m_requests) << what << ", not one capture:\n"
                                                    << program.output().toStdString();
  }

  // Presses the hot key, holds it `hold` and lets go.
  void pressFor(HotKey key, std::chrono::milliseconds hold) {
    other.press({shiftKey, controlKey, digit(key)});
    std::this_thread::sleep_for(hold);
    other.release({shiftKey, controlKey, digit(key)});
    expectOneCapture(key, "held " + std::to_string(hold.count()) + " ms");
  }

  // Holds the hot key until the capture shows, so it must start on the
  // press, and `longer` after that; the wait's limit is the watchdog that
  // lets go of the keys.
  void holdUntilShown(HotKey key, std::chrono::milliseconds longer = 0ms) {
    const int before = program.count(shown(key));
    other.press({shiftKey, controlKey, digit(key)});
    const bool started = program.waitForCount(shown(key), before + 1, 20s);
    if (started) std::this_thread::sleep_for(longer);
    other.release({shiftKey, controlKey, digit(key)});
    EXPECT_TRUE(started) << "the capture waited for the release:\n"
                         << program.output().toStdString();
    expectOneCapture(key, "held until shown and " + std::to_string(longer.count()) + " ms more");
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
      })) << "the selection did not close:\n"
          << program.output().toStdString();
    } else {
      const int copies = program.count(copyEnded);
      ASSERT_GT(program.editorImageCentre().x(), 0);
      test::sendInput({"key", "ctrl+c"});
      ASSERT_TRUE(program.waitForCount(copyEnded, copies + 1)) << program.output().toStdString();
    }
  }

  // The program reads its key events in order: by the time it has answered
  // one more press of the area key, it has answered every press before it.
  // While no capture runs, that press opens the selector and asks for one
  // capture, nothing else.
  void expectNoCaptureRunning() {
    const int selectors = program.count(areaShown);
    const int refusals = program.count(ignored);
    other.type({shiftKey, controlKey, twoKey});
    ASSERT_TRUE(program.waitForCount(areaShown, selectors + 1, 20s) ||
                program.count(ignored) > refusals)
        << program.output().toStdString();
    EXPECT_EQ(program.count(ignored), refusals) << "a capture was still running:\n"
                                                << program.output().toStdString();
    ++m_requests;
    ++m_areas;
    EXPECT_EQ(program.count(requested), m_requests) << program.output().toStdString();
    EXPECT_EQ(program.count(editorShown), m_editors) << program.output().toStdString();
    EXPECT_EQ(program.count(areaShown), m_areas) << program.output().toStdString();
    endCapture(HotKey::area);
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
  // What the presses so far must have given.
  int m_requests = 0;
  int m_areas = 0;
  int m_editors = 0;
};

}  // namespace quillmark::test
