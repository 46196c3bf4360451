#include "platform/window/WindowMove.h"

#include "platform/x11/X11Connection.h"

#include <QPointF>
#include <QWindow>

#include <xcb/xcb.h>

#include <cmath>
#include <cstdint>

namespace quillmark {

namespace {

// _NET_WM_MOVERESIZE's direction for a move by the pointer.
constexpr std::uint32_t moveByPointer = 8;

}  // namespace

void startWindowMove(QWindow& window, const QPointF& pressedAt) {
  xcb_connection_t* connection = x11::applicationConnection();
  const xcb_atom_t moveResize =
      connection ? x11::atom(connection, "_NET_WM_MOVERESIZE") : xcb_atom_t(XCB_ATOM_NONE);
  if (!connection || !moveResize || !window.handle()) {
    window.startSystemMove();
    return;
  }
  const qreal ratio = window.devicePixelRatio();
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = xcb_window_t(window.winId());
  message.type = moveResize;
  message.data.data32[0] = std::uint32_t(std::lround(pressedAt.x() * ratio));
  message.data.data32[1] = std::uint32_t(std::lround(pressedAt.y() * ratio));
  message.data.data32[2] = moveByPointer;
  message.data.data32[3] = XCB_BUTTON_INDEX_1;
  // The application asks, as a pointer's drag does.
  message.data.data32[4] = 1;
  // The press's implicit grab is ours: the window manager takes the pointer
  // only once it is let go.
  xcb_ungrab_pointer(connection, XCB_CURRENT_TIME);
  xcb_send_event(connection, 0, x11::rootWindow(connection),
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&message));
  xcb_flush(connection);
}

}  // namespace quillmark
