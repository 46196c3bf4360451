#pragma once

// The X connection that Qt's xcb platform opened; every X11 service here talks
// over it, so requests are ordered with the ones Qt sends for our windows.

#include <cstdint>
#include <string_view>

struct xcb_connection_t;

namespace quillmark::x11 {

// Null when the application does not run on the xcb platform.
xcb_connection_t* applicationConnection();

// The root window of the connection's first screen.
std::uint32_t rootWindow(xcb_connection_t* connection);

// Interned atom, 0 when the server cannot be asked.
std::uint32_t atom(xcb_connection_t* connection, std::string_view name);

// A round trip: every request sent before has been processed when it returns.
void sync(xcb_connection_t* connection);

}  // namespace quillmark::x11
