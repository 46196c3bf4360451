// The capture hot key held on a machine its own busy loops keep loaded, as
// a user holds it: until the editor shows, and a moment longer. The program
// then runs well behind its keys, the X server's repeats of the held key
// still on their way when the key is already up; each press still starts
// exactly one capture.

#include "tests/e2e/BusyLoops.h"
#include "tests/e2e/HotKeyHolding.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

namespace quillmark {
namespace {

using namespace std::chrono_literals;
using test::HotKey;
using test::HotKeyHolds;

TEST_F(HotKeyHolds, KeysHeldUntilTheEditorShowsOnABusyMachineStartOneCaptureAPress) {
  const test::BusyLoops load;
  // With the last editor left open each time, as a user keeps capturing.
  for (int press = 0; press < 8; ++press) {
    SCOPED_TRACE(testing::Message() << "press " << press + 1);
    holdUntilShown(HotKey::fullScreen, 600ms);
    if (HasFailure()) break;
  }
  RecordProperty("busy_loops", load.count());
  std::printf("%d busy loops, load %s\n", load.count(), test::BusyLoops::loadAverage().c_str());
}

}  // namespace
}  // namespace quillmark
