#pragma once

// Decides which key events on the X connection are hot-key presses. A hot key
// counts once per physical press: auto-repeat while it is held (with or
// without the server's detectable auto-repeat) adds nothing, and a new press
// counts whatever became of the previous press's release. That release may go
// to one of our own windows (a keyboard grab taken while the key was held) or
// to another client altogether (the grab ended before the key came up), so
// releases are taken from any window, and a key still marked held is checked
// against the keyboard's real state until it is seen up. That state is the
// server's now, while events from before it may still wait to be handled (a
// busy program lags behind its keys): a key seen up counts as up only for
// the events the server sent after it read the key map, never for the
// repeats of the hold that are still on their way.

#include "platform/hotkeys/HotKeyService.h"

#include <xcb/xcb.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace quillmark {

struct HotKeyBinding {
  HotKeyIdentifier identifier;
  xcb_keycode_t keycode = 0;
  std::uint16_t state = 0;         // the modifiers that must be held
  std::uint16_t ignoredLocks = 0;  // Caps Lock and Num Lock
  std::vector<xcb_window_t> roots;
};

class HotKeyPressTracker {
 public:
  // Whether a key is physically down (the server's key map), read by the
  // request numbered `sequence`: the events numbered below it were sent
  // before the reading, the others after.
  struct KeyReading {
    bool held = false;
    std::uint32_t sequence = 0;
  };
  using KeyHeldProbe = std::function<KeyReading(xcb_keycode_t)>;

  struct Outcome {
    bool consumed = false;  // the event is ours; Qt should not see it
    std::optional<HotKeyIdentifier> pressed;
  };

  explicit HotKeyPressTracker(KeyHeldProbe keyHeld);

  void add(HotKeyRef ref, HotKeyBinding binding);
  void remove(HotKeyRef ref);

  Outcome handle(const xcb_generic_event_t& event);

  // Lets go of held keys that are up although their release never reached
  // us, from the next event the server sent after it saw them up. True while
  // some hot key is still held as far as is known, so the caller keeps
  // polling.
  bool pollHeldKeys();
  bool anyHeld() const;

 private:
  struct Entry {
    HotKeyRef ref;
    HotKeyBinding binding;
    bool down = false;
    // Server time of the last release while it was down: a press at the
    // same instant is the second half of an auto-repeat.
    std::optional<xcb_timestamp_t> releasedAt;
    // The number of the key-map reading that saw the key up while it was
    // down here: up for the events from that number on.
    std::optional<std::uint32_t> upFrom;

    bool isRoot(xcb_window_t window) const;
  };

  KeyHeldProbe m_keyHeld;
  std::vector<Entry> m_entries;
};

}  // namespace quillmark
