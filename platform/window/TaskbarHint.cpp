/*
 * Sets and reads the two EWMH states that keep a window out of the taskbar and the pager. The
 * caller's mapped flag picks one of two ways to set them: a client message to the root window, or
 * a direct rewrite of the window's state property. Setting and reading both resolve the native X
 * window first and give up without a connection or a window. The eligibility test looks at Qt's
 * flags alone, and setting the hint does not consult it.
 */
#include "platform/window/TaskbarHint.h"

#include "platform/x11/X11Connection.h"

#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace quillmark {

namespace {

constexpr std::uint32_t removeState = 0;
constexpr std::uint32_t addState = 1;
constexpr std::uint32_t sourceApplication = 1;

// The list is empty when the request fails or the property is absent or of another type, so
// callers need no error path. The length argument counts 32-bit units, so at most 1024 atoms are
// read.
std::vector<xcb_atom_t> readStates(xcb_connection_t* connection, xcb_window_t window,
                                   xcb_atom_t property) {
  std::vector<xcb_atom_t> states;
  xcb_get_property_reply_t* reply = xcb_get_property_reply(
      connection, xcb_get_property(connection, 0, window, property, XCB_ATOM_ATOM, 0, 1024),
      nullptr);
  if (reply && reply->type == XCB_ATOM_ATOM && reply->format == 32) {
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
    // The value length is in bytes and an atom takes four: 12 bytes give three atoms.
    states.assign(atoms, atoms + xcb_get_property_value_length(reply) / 4);
  }
  std::free(reply);
  return states;
}

// QWindow::winId() would create a platform window where there is none, so both handles are checked
// first.
xcb_window_t nativeWindow(const QWidget& window) {
  const QWindow* handle = window.windowHandle();
  if (!handle || !handle->handle()) return XCB_WINDOW_NONE;
  return xcb_window_t(handle->winId());
}

}  // namespace

bool takesTaskbarHint(const QWidget& window) {
  if (!window.isWindow()) return false;
  if (window.windowFlags().testFlag(Qt::X11BypassWindowManagerHint)) return false;
  const Qt::WindowType type = window.windowType();
  return type == Qt::Window || type == Qt::Dialog || type == Qt::Sheet;
}

void setSkipsTaskbar(QWidget& window, bool skip, bool mapped) {
  xcb_connection_t* connection = x11::applicationConnection();
  const xcb_window_t id = nativeWindow(window);
  if (!connection || id == XCB_WINDOW_NONE) return;
  const xcb_atom_t property = x11::atom(connection, "_NET_WM_STATE");
  const xcb_atom_t hints[] = {x11::atom(connection, "_NET_WM_STATE_SKIP_TASKBAR"),
                              x11::atom(connection, "_NET_WM_STATE_SKIP_PAGER")};
  if (property == XCB_ATOM_NONE) return;
  if (mapped) {
    // A mapped window's state belongs to the window manager: ask it.
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = id;
    message.type = property;
    message.data.data32[0] = skip ? addState : removeState;
    message.data.data32[1] = hints[0];
    message.data.data32[2] = hints[1];
    message.data.data32[3] = sourceApplication;
    xcb_send_event(connection, 0, x11::rootWindow(connection),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
  } else {
    // Before mapping the client writes it; Qt keeps states it does not know.
    std::vector<xcb_atom_t> states = readStates(connection, id, property);
    bool changed = false;
    // Each hint is compared on its own. With skip true and only the taskbar hint present, the
    // first pass changes nothing, the second appends the pager hint, and changed ends up true.
    for (const xcb_atom_t hint : hints) {
      const bool present = std::find(states.begin(), states.end(), hint) != states.end();
      if (skip && !present) states.push_back(hint);
      if (!skip && present)
        states.erase(std::remove(states.begin(), states.end(), hint), states.end());
      changed = changed || skip != present;
    }
    if (!changed) return;
    // This replaces the whole property, so the window's other states survive only because they
    // were read into the list first.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, property, XCB_ATOM_ATOM, 32,
                        std::uint32_t(states.size()), states.data());
  }
  // xcb buffers requests; the flush sends this one now.
  xcb_flush(connection);
}

bool skipsTaskbar(const QWidget& window) {
  xcb_connection_t* connection = x11::applicationConnection();
  const xcb_window_t id = nativeWindow(window);
  if (!connection || id == XCB_WINDOW_NONE) return false;
  const std::vector<xcb_atom_t> states =
      readStates(connection, id, x11::atom(connection, "_NET_WM_STATE"));
  return std::find(states.begin(), states.end(),
                   x11::atom(connection, "_NET_WM_STATE_SKIP_TASKBAR")) != states.end();
}

}  // namespace quillmark
