// Hot-key presses decided from crafted key events, the way the X server sends
// them: every physical press counts once, whatever became of its release.

#include "platform/hotkeys/HotKeyPressTracker.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace quillmark {
namespace {

constexpr xcb_window_t root = 0x100;
constexpr xcb_window_t overlay = 0x2400005;  // one of our windows, holding the keyboard
constexpr xcb_keycode_t twoKey = 11;
constexpr xcb_keycode_t oneKey = 10;
constexpr std::uint16_t shiftControl = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL;

// A key event as xcb hands it over: the full sequence number follows the
// 32 bytes of the wire event.
struct KeyEvent {
  xcb_key_press_event_t key{};
  std::uint32_t fullSequence = 0;

  const xcb_generic_event_t& generic() const {
    return *reinterpret_cast<const xcb_generic_event_t*>(this);
  }
};
static_assert(offsetof(xcb_generic_event_t, full_sequence) == offsetof(KeyEvent, fullSequence));

struct Step {
  enum Kind { press, release, poll } kind;
  xcb_keycode_t key = twoKey;
  xcb_timestamp_t time = 0;
  xcb_window_t window = root;
  bool physicallyHeld = false;  // for a poll: what the key map says of every key
  // For an event: sent before the last poll's reading, handled after it.
  bool sentBeforeLastPoll = false;
};

Step pressAt(xcb_timestamp_t time, xcb_keycode_t key = twoKey) {
  return {Step::press, key, time};
}
Step releaseAt(xcb_timestamp_t time, xcb_window_t window = root, xcb_keycode_t key = twoKey) {
  return {Step::release, key, time, window};
}
Step pollWhileHeld() {
  return {Step::poll, twoKey, 0, root, true};
}
Step pollAfterRelease() {
  return {Step::poll, twoKey, 0, root, false};
}
// Events of a hold that a lagging program handles only after the poll that
// saw the key up.
Step queuedPressAt(xcb_timestamp_t time) {
  return {Step::press, twoKey, time, root, false, true};
}
Step queuedReleaseAt(xcb_timestamp_t time) {
  return {Step::release, twoKey, time, root, false, true};
}

struct Case {
  std::string name;
  std::vector<Step> steps;
  std::vector<std::uint32_t> pressedIds;  // 1 area, 2 full screen
};

void PrintTo(const Case& row, std::ostream* out) {
  *out << row.name;
}

class HotKeyPressTrackerTest : public ::testing::TestWithParam<Case> {};

TEST_P(HotKeyPressTrackerTest, EveryPhysicalPressCountsOnce) {
  bool held = false;
  // The number of the last request: each poll reads the key map with one.
  std::uint32_t requests = 1;
  HotKeyPressTracker tracker([&](xcb_keycode_t) {
    return HotKeyPressTracker::KeyReading{held, ++requests};
  });
  tracker.add(HotKeyRef{1}, {{0x514C4D4B, 1}, twoKey, shiftControl, XCB_MOD_MASK_LOCK, {root}});
  tracker.add(HotKeyRef{2}, {{0x514C4D4B, 2}, oneKey, shiftControl, XCB_MOD_MASK_LOCK, {root}});

  std::vector<std::uint32_t> pressed;
  for (const Step& step : GetParam().steps) {
    if (step.kind == Step::poll) {
      held = step.physicallyHeld;
      tracker.pollHeldKeys();
      continue;
    }
    KeyEvent event;
    event.key.response_type = step.kind == Step::press ? XCB_KEY_PRESS : XCB_KEY_RELEASE;
    event.key.detail = step.key;
    event.key.time = step.time;
    event.key.root = root;
    event.key.event = step.window;
    event.key.state = shiftControl;
    event.fullSequence = step.sentBeforeLastPoll ? requests - 1 : requests;
    event.key.sequence = static_cast<std::uint16_t>(event.fullSequence);
    const auto outcome = tracker.handle(event.generic());
    if (outcome.pressed) pressed.push_back(outcome.pressed->id);
  }
  EXPECT_EQ(pressed, GetParam().pressedIds);
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, HotKeyPressTrackerTest,
    ::testing::Values(
        Case{"PressAndReleaseTwice",
             {pressAt(100), releaseAt(150), pressAt(900), releaseAt(950)},
             {1, 1}},
        // The overlay's keyboard grab takes the release: it still ends the press.
        Case{"ReleaseDeliveredToAnotherWindow",
             {pressAt(100), releaseAt(400, overlay), pressAt(900), releaseAt(1000, overlay),
              pressAt(1500), releaseAt(1600)},
             {1, 1, 1}},
        // The release went to another client: the key map shows the key up.
        Case{"ReleaseThatNeverComes",
             {pressAt(100), pollWhileHeld(), pollAfterRelease(), pressAt(900), releaseAt(950)},
             {1, 1}},
        Case{"HeldKeyIsNotReleasedByPolling",
             {pressAt(100), pollWhileHeld(), pressAt(700), pollWhileHeld(), pressAt(740),
              releaseAt(760)},
             {1}},
        // With detectable auto-repeat: presses only, one release at the end.
        Case{
            "DetectableAutoRepeat",
            {pressAt(100), pressAt(760), pressAt(800), pressAt(840), releaseAt(850), pressAt(1200)},
            {1, 1}},
        // Without it: a release and a press at the same instant per repeat.
        Case{"ClassicAutoRepeat",
             {pressAt(100), releaseAt(760), pressAt(760), releaseAt(800), pressAt(800),
              releaseAt(820), pressAt(1200)},
             {1, 1}},
        Case{"AutoRepeatAfterAReleaseElsewhere",
             {pressAt(100), releaseAt(760, overlay), pressAt(760), releaseAt(800, overlay),
              pressAt(800), releaseAt(820, overlay), pressAt(1300)},
             {1, 1}},
        // The program lags behind the server: the key map already shows the
        // key up while repeats of the hold are still to be handled.
        Case{"RepeatsHandledAfterTheKeyWasSeenUp",
             {pressAt(100), releaseAt(760), pressAt(760), pollAfterRelease(), queuedReleaseAt(800),
              queuedPressAt(800), queuedReleaseAt(840), queuedPressAt(840), queuedReleaseAt(850),
              pressAt(1200)},
             {1, 1}},
        Case{"DetectableRepeatsHandledAfterTheKeyWasSeenUp",
             {pressAt(100), pressAt(760), pollAfterRelease(), queuedPressAt(800),
              queuedPressAt(840), queuedReleaseAt(850), pressAt(1200)},
             {1, 1}},
        // Holding one hot key does not swallow the other.
        Case{"BothKeysAlternating",
             {pressAt(100), pressAt(200, oneKey), releaseAt(250, root, oneKey),
              releaseAt(300, overlay), pressAt(400, oneKey), pressAt(500)},
             {1, 2, 2, 1}}),
    [](const auto& info) { return info.param.name; });

TEST(HotKeyPressTracker, OnlyTheBoundCombinationAtTheRootIsConsumed) {
  HotKeyPressTracker tracker([](xcb_keycode_t) { return HotKeyPressTracker::KeyReading{}; });
  tracker.add(HotKeyRef{1}, {{0, 1}, twoKey, shiftControl, XCB_MOD_MASK_LOCK, {root}});
  auto event = [](std::uint8_t type, xcb_window_t window, std::uint16_t state) {
    KeyEvent event;
    event.key.response_type = type;
    event.key.detail = twoKey;
    event.key.event = window;
    event.key.state = state;
    event.key.time = 1;
    return event;
  };
  auto handle = [&](const KeyEvent& key) { return tracker.handle(key.generic()); };
  // Caps Lock on is the same hot key; a missing modifier is another key.
  EXPECT_TRUE(handle(event(XCB_KEY_PRESS, root, shiftControl | XCB_MOD_MASK_LOCK)).pressed);
  EXPECT_TRUE(handle(event(XCB_KEY_RELEASE, root, shiftControl)).consumed);
  EXPECT_FALSE(handle(event(XCB_KEY_PRESS, root, XCB_MOD_MASK_CONTROL)).consumed);
  // Typing "2" into one of our windows is that window's.
  EXPECT_FALSE(handle(event(XCB_KEY_PRESS, overlay, shiftControl)).consumed);
  EXPECT_FALSE(handle(event(XCB_KEY_RELEASE, overlay, shiftControl)).consumed);
  EXPECT_FALSE(tracker.anyHeld());

  tracker.remove(HotKeyRef{1});
  EXPECT_FALSE(handle(event(XCB_KEY_PRESS, root, shiftControl)).consumed);
}

}  // namespace
}  // namespace quillmark
