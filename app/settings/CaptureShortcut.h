#pragma once

// One system-wide key combination that starts a capture. The stored form keeps
// a position key code and a modifier mask of the classic virtual-key
// convention (platform/hotkeys/CarbonKeyCodes.h); what the user sees are the
// names of the keys these map to here: Command is Ctrl, Option is Alt and
// Control is Meta, so the default area shortcut reads "Ctrl+Shift+2", as Qt's
// native key texts and so the menus spell it.

#include <QtCore/qnamespace.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class QKeyEvent;
class QKeySequence;

namespace quillmark {

class KeyedValue;
class ValueReader;

struct CaptureShortcut {
  std::uint32_t keyCode = 0;
  // Command 0x100, Shift 0x200, Option 0x800, Control 0x1000. Other bits are
  // kept and compared, but every presentation ignores them.
  std::uint32_t modifiers = 0;

  bool operator==(const CaptureShortcut&) const = default;

  static const CaptureShortcut defaultArea;        // Shift-Command-2
  static const CaptureShortcut defaultFullScreen;  // Shift-Command-1

  // The lower-case name of one of the 37 keys that shortcuts may use (letters,
  // main-row digits, and the space bar as a single space); empty for any other
  // code.
  static std::string_view keyName(std::uint32_t keyCode);
  std::string_view keyName() const { return keyName(keyCode); }

  // The Qt modifiers of the four modifier bits.
  Qt::KeyboardModifiers modifierFlags() const;
  // The key with its modifiers, for menus; empty when the key has no name.
  QKeySequence keySequence() const;

  // The compact form: the names of the set modifiers in the order Meta, Ctrl,
  // Alt, Shift and the key in upper case ("Space" for the space bar), joined
  // by "+", as QKeySequence::NativeText writes them; a key without a name
  // leaves the modifiers alone.
  std::string symbolDescription() const;
  // The form for the help texts: the same entries, the key's entry kept even
  // when it is empty.
  std::string spokenDescription() const;

  // The shortcut of a key press, or none: it needs Ctrl, Alt or Meta (Shift
  // alone is not enough), no automatic repeat, and a key with a name. The key
  // is taken from its position where the platform reports one, so the layout
  // does not matter; only the four modifiers are kept.
  static std::optional<CaptureShortcut> fromKeyEvent(const QKeyEvent& event);

  // {"keyCode", "modifiers"}, both required unsigned 32-bit integers.
  KeyedValue encode() const;
  static CaptureShortcut decode(const ValueReader& reader);
};

inline constexpr CaptureShortcut CaptureShortcut::defaultArea{19, 0x300};
inline constexpr CaptureShortcut CaptureShortcut::defaultFullScreen{18, 0x300};

}  // namespace quillmark
