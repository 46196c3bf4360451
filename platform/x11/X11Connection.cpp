/*
 * Finds the X connection Qt opened and wraps the small requests that code working on it shares;
 * atom() and sync() each block until the server replies.
 */
#include "platform/x11/X11Connection.h"

#include <QtGui/qguiapplication_platform.h>
#include <QCoreApplication>
#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>

namespace quillmark::x11 {

xcb_connection_t* applicationConnection() {
  // The cast gives null both without an application object and for one that has no GUI.
  auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (!application) return nullptr;
  auto* x11 = application->nativeInterface<QNativeInterface::QX11Application>();
  return x11 ? x11->connection() : nullptr;
}

std::uint32_t rootWindow(xcb_connection_t* connection) {
  auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
  // With no screens left to iterate, data must not be read.
  return screens.rem ? screens.data->root : std::uint32_t{XCB_WINDOW_NONE};
}

std::uint32_t atom(xcb_connection_t* connection, std::string_view name) {
  // The 0 lets the server create an unknown name, so XCB_ATOM_NONE here means that no reply came.
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
      connection,
      xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.data()),
      nullptr);
  const std::uint32_t result = reply ? reply->atom : std::uint32_t{XCB_ATOM_NONE};
  std::free(reply);
  return result;
}

void sync(xcb_connection_t* connection) {
  std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

}  // namespace quillmark::x11
