/*
 * Asks the window manager to activate a window that may belong to another program. It first
 * confirms that the window exists and, if an owner is given, that its process matches, then sends
 * a client message to the root window. True means the request was sent, not that the window became
 * active.
 */
#include "platform/x11/X11Activation.h"

#include "platform/x11/X11Connection.h"
#include "platform/x11/X11WindowList.h"

#include <xcb/xcb.h>

#include <cstdlib>

namespace quillmark::x11 {

bool activateWindow(xcb_connection_t* connection, std::uint32_t window,
                    std::optional<std::int32_t> owner) {
  if (!connection || window == XCB_WINDOW_NONE) return false;
  xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
      connection, xcb_get_window_attributes(connection, window), nullptr);
  // The attributes are unused; a reply merely proves that the window exists.
  const bool exists = attributes != nullptr;
  std::free(attributes);
  if (!exists) return false;
  if (owner) {
    const std::optional<std::int32_t> process = windowProcessID(connection, window);
    // Only a known, different process is refused; a window whose process cannot be determined
    // passes.
    if (process && *process != *owner) return false;
  }
  const std::uint32_t activeAtom = atom(connection, "_NET_ACTIVE_WINDOW");
  if (activeAtom == XCB_ATOM_NONE) return false;

  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = window;
  message.type = activeAtom;
  // Source indication 2: a pager, acting for the user; no timestamp; no
  // window of ours is the requestor's active one.
  message.data.data32[0] = 2;
  message.data.data32[1] = XCB_CURRENT_TIME;
  message.data.data32[2] = XCB_WINDOW_NONE;
  xcb_send_event(connection, 0, rootWindow(connection),
                 XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                 reinterpret_cast<const char*>(&message));
  xcb_flush(connection);
  return true;
}

}  // namespace quillmark::x11
