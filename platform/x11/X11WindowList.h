#pragma once

// The managed top-level windows as the window manager publishes them (EWMH),
// with what capture needs to know of each.

#include "platform/geometry/Rect.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct xcb_connection_t;

namespace quillmark::x11 {

struct ClientWindow {
  std::uint32_t window = 0;
  // The client area in root pixels (origin top-left, y down).
  Rect frame;
  std::string title;
  // WM_CLASS's class part, the application's name.
  std::string applicationName;
  // Normal and dialog windows; docks, desktops, menus and the like are not.
  bool normalLayer = true;
  // _NET_WM_WINDOW_OPACITY as 0...1; 1 without the property.
  double opacity = 1;
  bool viewable = false;
  // _NET_WM_STATE_HIDDEN (minimised or on another desktop).
  bool hidden = false;
  std::optional<std::int32_t> processID;

  bool operator==(const ClientWindow&) const = default;
};

// Front to back (_NET_CLIENT_LIST_STACKING lists bottom to top). Empty without
// a window manager that publishes the list.
std::vector<ClientWindow> readClientWindows(xcb_connection_t* connection);

// _NET_ACTIVE_WINDOW, when set.
std::optional<std::uint32_t> activeWindow(xcb_connection_t* connection);

// The owner of a client window: XRes's client identification, else _NET_WM_PID.
std::optional<std::int32_t> windowProcessID(xcb_connection_t* connection, std::uint32_t window);

// When a process started, in seconds since 1970, from /proc; nothing when the
// process does not exist. A reused process number gives another time.
std::optional<double> processLaunchTime(std::int32_t processID);

}  // namespace quillmark::x11
