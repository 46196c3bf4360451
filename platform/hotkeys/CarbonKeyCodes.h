#pragma once

// Stored shortcuts use the classic virtual key codes, which name positions on
// the ANSI keyboard, not characters; X keycodes of the evdev driver are
// positions too (the kernel's key number plus 8). One fixed table maps the
// two, so a shortcut means the same key whatever the keyboard layout.

#include <cstdint>
#include <optional>

namespace quillmark {

// Modifier bits of a stored shortcut.
namespace carbon {
inline constexpr std::uint32_t commandKey = 0x100;  // Ctrl here
inline constexpr std::uint32_t shiftKey = 0x200;
inline constexpr std::uint32_t optionKey = 0x800;    // Alt here
inline constexpr std::uint32_t controlKey = 0x1000;  // Meta (Super) here
inline constexpr std::uint32_t modifierMask = commandKey | shiftKey | optionKey | controlKey;
}  // namespace carbon

// The X keycode at the key's position; none for codes without one here (the
// modifier keys themselves, keys of ISO and JIS boards only).
std::optional<std::uint8_t> xKeycodeForCarbonKeyCode(std::uint32_t keyCode);
// The inverse, for key events read from the X server.
std::optional<std::uint32_t> carbonKeyCodeForXKeycode(std::uint32_t xKeycode);

}  // namespace quillmark
