#pragma once

// The monitors of the X screen as RandR 1.5 describes them, in root-window
// pixels (origin top-left, y down).

#include <cstdint>
#include <string>
#include <vector>

struct xcb_connection_t;

namespace quillmark::x11 {

struct Monitor {
  // The first output's XID; a monitor set without outputs has its name atom,
  // which stays the same for as long as the monitor exists.
  std::uint32_t id = 0;
  std::string name;
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool primary = false;

  bool operator==(const Monitor&) const = default;
};

// Primary first, then in the server's order. Without RandR 1.5 the root
// window is the one monitor.
std::vector<Monitor> readMonitors(xcb_connection_t* connection);

}  // namespace quillmark::x11
