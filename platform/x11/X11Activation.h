#pragma once

// Handing the focus to another program's window the way a pager does: the
// EWMH _NET_ACTIVE_WINDOW request to the window manager, whose source
// indication 2 tells it the user asked for it, so no focus-stealing
// prevention holds it back.

#include <cstdint>
#include <optional>

struct xcb_connection_t;

namespace quillmark::x11 {

// Asks for `window` to become the active window. Nothing is sent, and false
// returned, when there is no connection or the window no longer exists, or
// when `owner` is given and the window's process is known to be another one
// (its number was reused).
bool activateWindow(xcb_connection_t* connection, std::uint32_t window,
                    std::optional<std::int32_t> owner = std::nullopt);

}  // namespace quillmark::x11
