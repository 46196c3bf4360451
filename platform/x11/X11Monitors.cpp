/*
 * Lists the monitors by asking RandR, and falls back to one monitor made from the root window when
 * the extension is too old, the request fails or no usable monitor is reported. With a connection
 * that has a screen, the list is therefore never empty. Each call asks the server afresh and
 * blocks for its replies, one more for each monitor's name.
 */
#include "platform/x11/X11Monitors.h"

#include "platform/x11/X11Connection.h"

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>

namespace quillmark::x11 {

namespace {

std::string atomName(xcb_connection_t* connection, xcb_atom_t atom) {
  xcb_get_atom_name_reply_t* reply =
      xcb_get_atom_name_reply(connection, xcb_get_atom_name(connection, atom), nullptr);
  if (!reply) return {};
  // The name in the reply has no terminating null, so its length must be passed along.
  std::string name(xcb_get_atom_name_name(reply), xcb_get_atom_name_name_length(reply));
  std::free(reply);
  return name;
}

Monitor rootMonitor(xcb_connection_t* connection) {
  auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
  Monitor monitor;
  if (!screens.rem) return monitor;
  monitor.id = screens.data->root;
  monitor.name = "screen";
  monitor.width = screens.data->width_in_pixels;
  monitor.height = screens.data->height_in_pixels;
  monitor.primary = true;
  return monitor;
}

bool hasMonitorRequests(xcb_connection_t* connection) {
  const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_randr_id);
  if (!extension || !extension->present) return false;
  xcb_randr_query_version_reply_t* version =
      xcb_randr_query_version_reply(connection, xcb_randr_query_version(connection, 1, 5), nullptr);
  // Versions 1.5, 1.6 and 2.0 pass; 1.4 does not.
  const bool supported = version && (version->major_version > 1 ||
                                     (version->major_version == 1 && version->minor_version >= 5));
  std::free(version);
  return supported;
}

}  // namespace

std::vector<Monitor> readMonitors(xcb_connection_t* connection) {
  if (!connection) return {};
  if (!hasMonitorRequests(connection)) return {rootMonitor(connection)};
  // The final 1 asks for active monitors only.
  xcb_randr_get_monitors_reply_t* reply = xcb_randr_get_monitors_reply(
      connection, xcb_randr_get_monitors(connection, rootWindow(connection), 1), nullptr);
  if (!reply) return {rootMonitor(connection)};
  std::vector<Monitor> monitors;
  for (auto it = xcb_randr_get_monitors_monitors_iterator(reply); it.rem;
       xcb_randr_monitor_info_next(&it)) {
    const xcb_randr_monitor_info_t* info = it.data;
    Monitor monitor;
    const int outputs = xcb_randr_monitor_info_outputs_length(info);
    monitor.id = outputs > 0 ? xcb_randr_monitor_info_outputs(info)[0] : info->name;
    monitor.name = atomName(connection, info->name);
    monitor.x = info->x;
    monitor.y = info->y;
    monitor.width = info->width;
    monitor.height = info->height;
    monitor.primary = info->primary != 0;
    if (monitor.width > 0 && monitor.height > 0) monitors.push_back(std::move(monitor));
  }
  // The info pointers in the loop point into this reply, so it is freed only after the last one
  // was read.
  std::free(reply);
  if (monitors.empty()) return {rootMonitor(connection)};
  // Stable, so the others keep their order: A, B (primary), C becomes B, A, C.
  std::stable_partition(monitors.begin(), monitors.end(),
                        [](const Monitor& monitor) { return monitor.primary; });
  return monitors;
}

}  // namespace quillmark::x11
