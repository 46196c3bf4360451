// The built program's capture hot keys held as a hand holds them, through
// XTEST: every press starts exactly one capture, however long the keys are
// held and wherever the release went, and a capture starts while the keys
// are still down.

#include "tests/e2e/HotKeyHolding.h"

#include <gtest/gtest.h>

#include <chrono>

namespace quillmark {
namespace {

using namespace std::chrono_literals;
using test::HotKey;
using test::HotKeyHolds;

TEST_F(HotKeyHolds, EveryHoldOfEitherKeyStartsItsCapture) {
  struct Row {
    HotKey key;
    std::chrono::milliseconds hold;
  };
  // Each key twice in a row per hold: the second press is the one that a
  // release lost to the selection's keyboard grab used to swallow.
  for (const Row& row :
       {Row{HotKey::area, 15ms}, Row{HotKey::area, 15ms}, Row{HotKey::fullScreen, 15ms},
        Row{HotKey::fullScreen, 15ms}, Row{HotKey::area, 100ms}, Row{HotKey::area, 100ms},
        Row{HotKey::fullScreen, 100ms}, Row{HotKey::fullScreen, 100ms}, Row{HotKey::area, 300ms},
        Row{HotKey::area, 300ms}, Row{HotKey::fullScreen, 300ms}, Row{HotKey::fullScreen, 300ms}}) {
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

// The X server repeats a held key, as release and press pairs: a hand that
// keeps the keys down after the editor showed, with the last editor left
// open, still asks for one capture a press.
TEST_F(HotKeyHolds, KeysHeldPastTheRepeatDelayStartOneCaptureAPress) {
  for (int press = 0; press < 4; ++press) {
    SCOPED_TRACE(testing::Message() << "press " << press + 1);
    // Well past the server's usual 660 ms before the first repeat.
    holdUntilShown(HotKey::fullScreen, 1500ms);
    if (HasFailure()) return;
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
