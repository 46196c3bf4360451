#include "platform/hotkeys/HotKeyPressTracker.h"

#include <algorithm>

namespace quillmark {

namespace {

// The eight core modifier bits; the rest of a key event's state is buttons.
constexpr std::uint16_t coreModifierBits = 0xff;

// Whether request or event number `later` comes no earlier than `earlier`;
// the numbers wrap.
bool notBefore(std::uint32_t later, std::uint32_t earlier) {
  return static_cast<std::int32_t>(later - earlier) >= 0;
}

}  // namespace

bool HotKeyPressTracker::Entry::isRoot(xcb_window_t window) const {
  return std::find(binding.roots.begin(), binding.roots.end(), window) != binding.roots.end();
}

HotKeyPressTracker::HotKeyPressTracker(KeyHeldProbe keyHeld) : m_keyHeld(std::move(keyHeld)) {}

void HotKeyPressTracker::add(HotKeyRef ref, HotKeyBinding binding) {
  m_entries.push_back(Entry{ref, std::move(binding)});
}

void HotKeyPressTracker::remove(HotKeyRef ref) {
  std::erase_if(m_entries, [&](const Entry& entry) { return entry.ref == ref; });
}

HotKeyPressTracker::Outcome HotKeyPressTracker::handle(const xcb_generic_event_t& event) {
  const std::uint8_t type = event.response_type & 0x7f;
  if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE) return {};
  // A key seen up is up from the first event the server sent after it
  // looked; the events before it are the hold's own.
  const auto& keyEvent = reinterpret_cast<const xcb_key_press_event_t&>(event);
  for (Entry& entry : m_entries) {
    if (entry.binding.keycode != keyEvent.detail || !entry.upFrom) continue;
    if (!notBefore(event.full_sequence, *entry.upFrom)) continue;
    entry.down = false;
    entry.releasedAt.reset();
    entry.upFrom.reset();
  }
  if (type == XCB_KEY_PRESS) {
    const xcb_key_press_event_t& key = keyEvent;
    for (Entry& entry : m_entries) {
      if (entry.binding.keycode != key.detail || !entry.isRoot(key.event)) continue;
      const std::uint16_t state = key.state & coreModifierBits &
                                  static_cast<std::uint16_t>(~entry.binding.ignoredLocks);
      if (state != entry.binding.state) continue;
      const bool repeat = entry.down || (entry.releasedAt && *entry.releasedAt == key.time);
      entry.down = true;
      entry.releasedAt.reset();
      if (repeat) return {true, std::nullopt};
      return {true, entry.binding.identifier};
    }
    return {};
  }
  const xcb_key_release_event_t& key = keyEvent;
  bool consumed = false;
  for (Entry& entry : m_entries) {
    if (entry.binding.keycode != key.detail) continue;
    // Whichever window it went to, the key is up: the next press counts.
    if (entry.down) entry.releasedAt = key.time;
    entry.down = false;
    // Only releases at the root are the grab's own; one of our windows
    // that took the keyboard still gets its release.
    consumed = consumed || entry.isRoot(key.event);
  }
  return {consumed, std::nullopt};
}

bool HotKeyPressTracker::pollHeldKeys() {
  for (Entry& entry : m_entries) {
    if (!entry.down || entry.upFrom) continue;
    const KeyReading reading = m_keyHeld ? m_keyHeld(entry.binding.keycode) : KeyReading{};
    if (!reading.held) entry.upFrom = reading.sequence;
  }
  return anyHeld();
}

bool HotKeyPressTracker::anyHeld() const {
  return std::any_of(m_entries.begin(), m_entries.end(),
                     [](const Entry& entry) { return entry.down && !entry.upFrom; });
}

}  // namespace quillmark
