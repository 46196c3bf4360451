/*
 * Builds a record for each window in the root's stacking list by querying the windows one after
 * another, and answers on its own which window is active, which process owns a window and when a
 * process started. Window properties pass through one reader that turns a missing or mismatched
 * property into an empty vector, so callers test for empty and keep a default. The server is not
 * held meanwhile, so a listed window may be gone by the time it is queried.
 */
#include "platform/x11/X11WindowList.h"

#include "platform/x11/X11Connection.h"

#include <xcb/res.h>
#include <xcb/xcb.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace quillmark::x11 {

namespace {

// Atom numbers are given out by the server, so they are looked up over the connection; one set
// serves the whole loop over the windows.
struct Atoms {
  xcb_atom_t clientListStacking, activeWindow, wmPid, wmName, utf8String, windowType, typeNormal,
      typeDialog, wmState, stateHidden, opacity;

  explicit Atoms(xcb_connection_t* connection)
      : clientListStacking(atom(connection, "_NET_CLIENT_LIST_STACKING")),
        activeWindow(atom(connection, "_NET_ACTIVE_WINDOW")),
        wmPid(atom(connection, "_NET_WM_PID")),
        wmName(atom(connection, "_NET_WM_NAME")),
        utf8String(atom(connection, "UTF8_STRING")),
        windowType(atom(connection, "_NET_WM_WINDOW_TYPE")),
        typeNormal(atom(connection, "_NET_WM_WINDOW_TYPE_NORMAL")),
        typeDialog(atom(connection, "_NET_WM_WINDOW_TYPE_DIALOG")),
        wmState(atom(connection, "_NET_WM_STATE")),
        stateHidden(atom(connection, "_NET_WM_STATE_HIDDEN")),
        opacity(atom(connection, "_NET_WM_WINDOW_OPACITY")) {}
};

// A property's items; at most 4096 of them.
template <typename Item>
std::vector<Item> property(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t name,
                           xcb_atom_t type) {
  // The limit counts units of four bytes: 4096 window ids, but 16384 characters of text.
  xcb_get_property_reply_t* reply = xcb_get_property_reply(
      connection, xcb_get_property(connection, 0, window, name, type, 0, 4096), nullptr);
  std::vector<Item> items;
  // A missing property replies with format 0, and one of another type comes without its value, so
  // both end as an empty vector. The value length is in bytes: three window ids are 12 bytes, and
  // 12 / 4 gives 3 items.
  if (reply && reply->format == sizeof(Item) * 8) {
    const auto* data = static_cast<const Item*>(xcb_get_property_value(reply));
    items.assign(data, data + xcb_get_property_value_length(reply) / sizeof(Item));
  }
  std::free(reply);
  return items;
}

std::string textProperty(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t name,
                         xcb_atom_t type) {
  std::vector<char> text = property<char>(connection, window, name, type);
  return std::string(text.begin(), text.end());
}

// Asks the server which local process made the window, so the answer does not depend on what the
// client wrote about itself. A server without the extension, or one that refuses the request,
// gives nothing.
std::optional<std::int32_t> resourcePID(xcb_connection_t* connection, xcb_window_t window) {
  const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_res_id);
  if (!extension || !extension->present) return std::nullopt;
  xcb_res_client_id_spec_t spec{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
  xcb_res_query_client_ids_reply_t* reply = xcb_res_query_client_ids_reply(
      connection, xcb_res_query_client_ids(connection, 1, &spec), nullptr);
  std::optional<std::int32_t> pid;
  if (reply) {
    for (auto it = xcb_res_query_client_ids_ids_iterator(reply); it.rem;
         xcb_res_client_id_value_next(&it)) {
      // The value is counted in 32-bit units, so a length of at least 1 must be there before the
      // number is read.
      if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) &&
          xcb_res_client_id_value_value_length(it.data) >= 1) {
        pid = static_cast<std::int32_t>(*xcb_res_client_id_value_value(it.data));
        break;
      }
    }
  }
  std::free(reply);
  return pid;
}

}  // namespace

std::optional<std::int32_t> windowProcessID(xcb_connection_t* connection, std::uint32_t window) {
  if (auto pid = resourcePID(connection, window)) return pid;
  std::vector<std::uint32_t> pid = property<std::uint32_t>(
      connection, window, atom(connection, "_NET_WM_PID"), XCB_ATOM_CARDINAL);
  // A process number of 0 counts as not set.
  if (pid.empty() || pid.front() == 0) return std::nullopt;
  return static_cast<std::int32_t>(pid.front());
}

std::vector<ClientWindow> readClientWindows(xcb_connection_t* connection) {
  if (!connection) return {};
  const Atoms atoms(connection);
  const xcb_window_t root = rootWindow(connection);
  std::vector<std::uint32_t> stacking =
      property<std::uint32_t>(connection, root, atoms.clientListStacking, XCB_ATOM_WINDOW);
  // A list of A, B, C from the bottom up becomes C, B, A, the frontmost first.
  std::reverse(stacking.begin(), stacking.end());

  std::vector<ClientWindow> windows;
  windows.reserve(stacking.size());
  for (xcb_window_t id : stacking) {
    xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
        connection, xcb_get_window_attributes(connection, id), nullptr);
    xcb_get_geometry_reply_t* geometry =
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, id), nullptr);
    xcb_translate_coordinates_reply_t* position = xcb_translate_coordinates_reply(
        connection, xcb_translate_coordinates(connection, id, root, 0, 0), nullptr);
    // A window destroyed since the list was read leaves these replies null; it is skipped, and the
    // frees below accept null.
    if (attributes && geometry && position) {
      ClientWindow window;
      window.window = id;
      // The geometry's own x and y are relative to the parent, often the window manager's frame,
      // so only its size is used; the place comes from translating the window's origin to the
      // root.
      window.frame = Rect(position->dst_x, position->dst_y, geometry->width, geometry->height);
      window.viewable = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
      window.title = textProperty(connection, id, atoms.wmName, atoms.utf8String);
      if (window.title.empty())
        window.title = textProperty(connection, id, XCB_ATOM_WM_NAME, XCB_ATOM_STRING);
      // WM_CLASS holds the instance and the class, each ending in a zero byte.
      std::string wmClass = textProperty(connection, id, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING);
      // From "term\0Terminal\0" the split is at 4, the rest is "Terminal\0", and cutting at its
      // zero leaves "Terminal". Without a zero byte the name stays empty.
      const auto split = wmClass.find('\0');
      if (split != std::string::npos) {
        std::string className = wmClass.substr(split + 1);
        window.applicationName = className.substr(0, className.find('\0'));
      }
      std::vector<std::uint32_t> types =
          property<std::uint32_t>(connection, id, atoms.windowType, XCB_ATOM_ATOM);
      // Only the first type counts, as a window lists its types in order of preference; a window
      // without any passes as normal.
      window.normalLayer =
          types.empty() || types.front() == atoms.typeNormal || types.front() == atoms.typeDialog;
      std::vector<std::uint32_t> states =
          property<std::uint32_t>(connection, id, atoms.wmState, XCB_ATOM_ATOM);
      window.hidden = std::find(states.begin(), states.end(), atoms.stateHidden) != states.end();
      std::vector<std::uint32_t> opacity =
          property<std::uint32_t>(connection, id, atoms.opacity, XCB_ATOM_CARDINAL);
      // The property spans the full 32 bits: 4294967295 gives 1, and 2147483647 about 0.5.
      if (!opacity.empty()) window.opacity = opacity.front() / 4294967295.0;
      window.processID = windowProcessID(connection, id);
      windows.push_back(std::move(window));
    }
    std::free(attributes);
    std::free(geometry);
    std::free(position);
  }
  return windows;
}

std::optional<std::uint32_t> activeWindow(xcb_connection_t* connection) {
  if (!connection) return std::nullopt;
  std::vector<std::uint32_t> active = property<std::uint32_t>(
      connection, rootWindow(connection), atom(connection, "_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
  // A window manager may set the property to None while no window is active, which reads the same
  // as no property.
  if (active.empty() || active.front() == XCB_WINDOW_NONE) return std::nullopt;
  return active.front();
}

std::optional<double> processLaunchTime(std::int32_t processID) {
  if (processID <= 0) return std::nullopt;
  std::ifstream stat("/proc/" + std::to_string(processID) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return std::nullopt;
  // The command name may hold spaces and parentheses: fields resume after the last ')'.
  const auto close = line.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  // Skips the parenthesis and the space after it, so the first field read is the state, number 3.
  std::istringstream fields(line.substr(close + 2));
  std::string field;
  // Field 3 is the state; the start time is field 22.
  unsigned long long startTicks = 0;
  for (int index = 3; index <= 22 && fields >> field; ++index) {
    if (index == 22) startTicks = std::strtoull(field.c_str(), nullptr, 10);
  }
  // A line that ends before field 22 leaves the start at 0, which is taken as unknown.
  if (startTicks == 0) return std::nullopt;
  std::ifstream systemStat("/proc/stat");
  unsigned long long bootTime = 0;
  while (std::getline(systemStat, line)) {
    // Matches only at the start of a line; the number follows the six characters of the prefix.
    if (line.rfind("btime ", 0) == 0) bootTime = std::strtoull(line.c_str() + 6, nullptr, 10);
  }
  const long ticks = sysconf(_SC_CLK_TCK);
  if (bootTime == 0 || ticks <= 0) return std::nullopt;
  // The start is counted in clock ticks since boot: with a boot time of 1700000000, 12345 ticks at
  // 100 a second give 1700000123.45.
  return static_cast<double>(bootTime) + static_cast<double>(startTicks) / ticks;
}

}  // namespace quillmark::x11
