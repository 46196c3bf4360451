#include "platform/window/FrameExtents.h"

#include "platform/x11/X11Connection.h"

#include <QWidget>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <thread>

namespace quillmark {

namespace {

std::optional<QMargins> readExtents(xcb_connection_t* connection, xcb_window_t window,
                                    xcb_atom_t property) {
  xcb_get_property_reply_t* reply = xcb_get_property_reply(
      connection, xcb_get_property(connection, 0, window, property, XCB_ATOM_CARDINAL, 0, 4),
      nullptr);
  std::optional<QMargins> extents;
  if (reply && reply->format == 32 && xcb_get_property_value_length(reply) == 16) {
    // Left, right, top, bottom.
    const auto* sides = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
    extents = QMargins(int(sides[0]), int(sides[2]), int(sides[1]), int(sides[3]));
  }
  std::free(reply);
  return extents;
}

bool supported(xcb_connection_t* connection, xcb_atom_t wanted) {
  const xcb_atom_t list = x11::atom(connection, "_NET_SUPPORTED");
  if (!list || !wanted) return false;
  xcb_get_property_reply_t* reply = xcb_get_property_reply(
      connection,
      xcb_get_property(connection, 0, x11::rootWindow(connection), list, XCB_ATOM_ATOM, 0, 4096),
      nullptr);
  bool found = false;
  if (reply && reply->format == 32) {
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
    const int count = xcb_get_property_value_length(reply) / 4;
    found = std::find(atoms, atoms + count, wanted) != atoms + count;
  }
  std::free(reply);
  return found;
}

}  // namespace

std::optional<QMargins> frameExtents(QWidget& window) {
  // The answer for a window of this program before: the window manager
  // frames our decorated windows alike.
  static std::optional<QMargins> lastAnswer;
  xcb_connection_t* connection = x11::applicationConnection();
  if (!connection || !window.isWindow() || window.windowFlags().testFlag(Qt::FramelessWindowHint) ||
      window.windowFlags().testFlag(Qt::X11BypassWindowManagerHint))
    return std::nullopt;
  const xcb_atom_t property = x11::atom(connection, "_NET_FRAME_EXTENTS");
  if (!property) return std::nullopt;
  const auto native = xcb_window_t(window.winId());
  if (const std::optional<QMargins> reported = readExtents(connection, native, property)) {
    lastAnswer = reported;
    return reported;
  }
  if (window.isVisible() || lastAnswer) return lastAnswer;
  const xcb_atom_t request = x11::atom(connection, "_NET_REQUEST_FRAME_EXTENTS");
  if (!supported(connection, request)) return std::nullopt;
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = native;
  message.type = request;
  xcb_send_event(connection, 0, x11::rootWindow(connection),
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&message));
  xcb_flush(connection);
  // The window manager is another client: its answer comes when it has run.
  const auto deadline = std::chrono::steady_clock::now() + frameExtentsAnswerBound;
  do {
    if (const std::optional<QMargins> answer = readExtents(connection, native, property)) {
      lastAnswer = answer;
      return answer;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  } while (std::chrono::steady_clock::now() < deadline);
  return std::nullopt;
}

}  // namespace quillmark
