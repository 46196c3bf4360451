// Another program on the test display, for the capture tests.
//
//   capture_test_client window NAME X Y WIDTH HEIGHT RRGGBB [...]
//     maps one plain-coloured window per group of arguments, in order (so the
//     later ones lie above), prints each window's id on a line, then "ready",
//     and stays until its standard input closes.
//   capture_test_client drawn NAME X Y WIDTH HEIGHT RRGGBB
//     maps one window without a background of its own, which it fills with
//     the colour itself where each exposure asks. Prints the id and "ready".
//   capture_test_client late NAME X Y WIDTH HEIGHT RRGGBB RRGGBB
//     maps one window of the first colour, which the server paints, and
//     50 ms after each exposure paints its picture over it: stripes of the
//     second colour and black. Prints the id and "ready" as above.
//   capture_test_client monitors OUTPUT_NAME
//     replaces the output's automatic RandR monitor with two that split the
//     screen into a left (primary) and a right half, then exits.
//   capture_test_client unmonitors
//     removes those two monitors again, then exits.

#include <xcb/randr.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <poll.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

// Talks to the X server directly through xcb, from a process of its own, so that its windows are
// foreign to the program under test. main() connects, picks a mode by the first argument and
// returns that mode's result: 0 for success, 1 for a failure on the way, 2 for wrong arguments and
// 3 without a connection. The window modes map their windows, flush, announce the ids and then
// live until the parent closes their standard input. The monitor modes change the server's RandR
// state, which outlasts the process, and leave at once.
xcb_atom_t atom(xcb_connection_t* connection, const std::string& name) {
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 0, name.size(), name.c_str()), nullptr);
  xcb_atom_t result = reply ? reply->atom : 0;
  std::free(reply);
  return result;
}

// Stores the text as bytes without a closing null, as the length travels with the property. The
// request waits in xcb's buffer until someone flushes.
void setText(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property,
             xcb_atom_t type, const std::string& text) {
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, property, type, 8, text.size(),
                      text.data());
}

// With server, the X server fills uncovered areas by itself. With none it paints nothing there, so
// the old contents stay until the client draws.
enum class Background { server, none };

// Reads six strings from group: name, x, y, width, height and colour. The caller must make sure
// that all six exist and must flush afterwards, as nothing here does.
xcb_window_t mapWindow(xcb_connection_t* connection, xcb_screen_t* screen, char** group,
                       Background background = Background::server) {
  const xcb_atom_t utf8 = atom(connection, "UTF8_STRING");
  const xcb_atom_t netName = atom(connection, "_NET_WM_NAME");
  const xcb_atom_t netPid = atom(connection, "_NET_WM_PID");
  const std::string name = group[0];
  const int x = std::atoi(group[1]);
  const int y = std::atoi(group[2]);
  const int width = std::atoi(group[3]);
  const int height = std::atoi(group[4]);
  // The hexadecimal digits become the pixel value directly: "ff0000" is 0xff0000, which is red on
  // the usual 24-bit visual.
  const std::uint32_t colour = std::strtoul(group[5], nullptr, 16);
  const xcb_window_t window = xcb_generate_id(connection);
  // X expects the values in the order of their mask bits, so the background comes before the event
  // mask, whichever of the two background attributes is used.
  const std::uint32_t values[] = {
      background == Background::server ? colour : std::uint32_t(XCB_BACK_PIXMAP_NONE),
      XCB_EVENT_MASK_EXPOSURE};
  xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, x, y, width, height, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                    (background == Background::server ? XCB_CW_BACK_PIXEL : XCB_CW_BACK_PIXMAP) |
                        XCB_CW_EVENT_MASK,
                    values);
  setText(connection, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, name);
  setText(connection, window, netName, utf8, name);
  // WM_CLASS holds two strings, each closed by a null. sizeof counts both nulls, 24 bytes in all,
  // where strlen would stop after the first string.
  const char wmClass[] = "capturetest\0CaptureTest";
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS,
                      XCB_ATOM_STRING, 8, sizeof wmClass, wmClass);
  const std::uint32_t pid = getpid();
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, netPid, XCB_ATOM_CARDINAL, 32, 1,
                      &pid);
  // The position is the user's, so the window manager keeps it.
  std::uint32_t hints[18] = {};
  // The flags say that position and size are given, both by the user (1 and 2) and by the program
  // (4 and 8).
  hints[0] = 1 | 2 | 4 | 8;
  hints[1] = x;
  hints[2] = y;
  hints[3] = width;
  hints[4] = height;
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NORMAL_HINTS,
                      XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
  xcb_map_window(connection, window);
  return window;
}

// The parent reads the ids up to "ready". Output to a pipe is buffered in full, so without the
// flush the lines would stay here while the parent waits for them.
void announce(const std::vector<xcb_window_t>& windows) {
  for (xcb_window_t window : windows) std::printf("%u\n", window);
  std::printf("ready\n");
  std::fflush(stdout);
}

int showWindows(xcb_connection_t* connection, xcb_screen_t* screen, int argc, char** argv) {
  std::vector<xcb_window_t> windows;
  // Each window takes six arguments, starting at argv[2]. An incomplete group at the end is
  // ignored: with argc = 14 the windows start at 2 and 8.
  for (int index = 2; index + 5 < argc; index += 6) {
    windows.push_back(mapWindow(connection, screen, argv + index));
  }
  // Sends the map requests before the parent learns the ids.
  xcb_flush(connection);
  announce(windows);
  char buffer[64];
  // Input is thrown away; only its end or an error stops the loop. Exposures need no answer here,
  // because the server paints the background.
  while (read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
  }
  return 0;
}

int showDrawnWindow(xcb_connection_t* connection, xcb_screen_t* screen, int argc, char** argv) {
  // The single group occupies argv[2] to argv[7].
  if (argc < 8) return 2;
  const xcb_window_t window = mapWindow(connection, screen, argv + 2, Background::none);
  const std::uint32_t colour = std::strtoul(argv[7], nullptr, 16);
  const xcb_gcontext_t gc = xcb_generate_id(connection);
  xcb_create_gc(connection, gc, window, XCB_GC_FOREGROUND, &colour);
  xcb_flush(connection);
  announce({window});
  for (;;) {
    // Waits without a limit on both the X connection and standard input, so neither an exposure
    // nor the parent's leaving goes unnoticed.
    pollfd waits[] = {{xcb_get_file_descriptor(connection), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    if (poll(waits, 2, -1) < 0) return 1;
    if (waits[1].revents) {
      char buffer[64];
      if (read(STDIN_FILENO, buffer, sizeof buffer) <= 0) return 0;
    }
    // Takes every queued event, since one read from the socket can bring several and poll does not
    // wake up again for those already read.
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
      // The top bit only marks events sent by another client and is masked out before the
      // comparison.
      if ((event->response_type & 0x7f) == XCB_EXPOSE) {
        const auto* expose = reinterpret_cast<const xcb_expose_event_t*>(event);
        const xcb_rectangle_t area{std::int16_t(expose->x), std::int16_t(expose->y), expose->width,
                                   expose->height};
        xcb_poly_fill_rectangle(connection, window, gc, 1, &area);
      }
      std::free(event);
    }
    // A broken connection would make poll return at once each time, so the loop ends here instead
    // of spinning.
    if (xcb_connection_has_error(connection)) return 1;
    xcb_flush(connection);
  }
}

int showLateWindow(xcb_connection_t* connection, xcb_screen_t* screen, int argc, char** argv) {
  // One argument more than the drawn mode needs: argv[8] is the colour of the picture.
  if (argc < 9) return 2;
  const xcb_window_t window = mapWindow(connection, screen, argv + 2);
  const int width = std::atoi(argv[5]);
  const int height = std::atoi(argv[6]);
  const std::uint32_t picture = std::strtoul(argv[8], nullptr, 16);
  const xcb_gcontext_t gc = xcb_generate_id(connection);
  xcb_create_gc(connection, gc, window, 0, nullptr);
  xcb_flush(connection);
  announce({window});
  using Clock = std::chrono::steady_clock;
  // Empty as long as no picture is owed. Further exposures do not move a time that is already set.
  std::optional<Clock::time_point> due;
  for (;;) {
    int timeout = -1;
    if (due) {
      // Rounds up, so that 0.4 ms left becomes a wait of 1 ms rather than a busy loop of zero
      // waits.
      timeout = int(std::chrono::ceil<std::chrono::milliseconds>(*due - Clock::now()).count());
      // Once the time has passed the difference is negative, and poll would take that as waiting
      // for ever.
      timeout = std::max(timeout, 0);
    }
    pollfd waits[] = {{xcb_get_file_descriptor(connection), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    if (poll(waits, 2, timeout) < 0) return 1;
    if (waits[1].revents) {
      char buffer[64];
      if (read(STDIN_FILENO, buffer, sizeof buffer) <= 0) return 0;
    }
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
      // The first exposure of a burst sets when the picture comes.
      if ((event->response_type & 0x7f) == XCB_EXPOSE && !due) {
        due = Clock::now() + std::chrono::milliseconds(50);
      }
      std::free(event);
    }
    if (xcb_connection_has_error(connection)) return 1;
    if (due && Clock::now() >= *due) {
      // Cleared before drawing, so the next exposure starts a new delay of its own.
      due.reset();
      // Repaints the whole window, not just the exposed part. Each step of 8 rows holds two bands:
      // rows 0 to 3 in the picture's colour and rows 4 to 7 in black.
      for (int y = 0; y < height; y += 8) {
        const std::uint32_t colours[] = {picture, 0};
        for (int band = 0; band < 2; ++band) {
          // Requests are carried out in order, so one graphics context can change colour between
          // the fills.
          xcb_change_gc(connection, gc, XCB_GC_FOREGROUND, &colours[band]);
          const xcb_rectangle_t stripe{0, std::int16_t(y + band * 4), std::uint16_t(width), 4};
          xcb_poly_fill_rectangle(connection, window, gc, 1, &stripe);
        }
      }
      xcb_flush(connection);
    }
  }
}

// libxcb 1.15's own SetMonitor crashed in trials: the request is built here.
bool setMonitor(xcb_connection_t* connection, xcb_window_t root, xcb_atom_t name, bool primary,
                std::int16_t x, std::int16_t y, std::uint16_t width, std::uint16_t height,
                std::vector<std::uint32_t> outputs) {
  // Laid out exactly as the request goes over the wire, which is why the size is checked: 32 bytes
  // without padding. The first three fields stay zero here because xcb fills them in when sending.
  struct Request {
    std::uint8_t major;
    std::uint8_t minor;
    std::uint16_t length;
    std::uint32_t window;
    std::uint32_t name;
    std::uint8_t primary;
    std::uint8_t automatic;
    std::uint16_t outputCount;
    std::int16_t x;
    std::int16_t y;
    std::uint16_t width;
    std::uint16_t height;
    std::uint32_t widthInMillimeters;
    std::uint32_t heightInMillimeters;
  } request{};
  static_assert(sizeof(Request) == 32);
  request.window = root;
  request.name = name;
  request.primary = primary;
  request.outputCount = outputs.size();
  request.x = x;
  request.y = y;
  request.width = width;
  request.height = height;
  // A nominal physical size of one millimetre for every four pixels: 960 pixels become 240 mm.
  request.widthInMillimeters = width / 4;
  request.heightInMillimeters = height / 4;
  // xcb_send_request uses the two entries in front of the vector it is given for itself, so the
  // request's own parts start at index 2.
  struct iovec parts[4];
  parts[2].iov_base = &request;
  parts[2].iov_len = sizeof request;
  parts[3].iov_base = outputs.data();
  parts[3].iov_len = outputs.size() * 4;
  // Two parts, the RandR extension, its request 43 (SetMonitor), and no reply expected.
  xcb_protocol_request_t protocol{2, &xcb_randr_id, 43, 1};
  const unsigned sequence = xcb_send_request(connection, XCB_REQUEST_CHECKED, parts + 2, &protocol);
  xcb_void_cookie_t cookie{sequence};
  // Waits until the server has dealt with the request. A null error means that it was accepted.
  xcb_generic_error_t* error = xcb_request_check(connection, cookie);
  std::free(error);
  return error == nullptr;
}

// Looks up an output by its name and returns its id, or 0 when no output matches or the resources
// cannot be read.
std::uint32_t outputNamed(xcb_connection_t* connection, xcb_window_t root,
                          const std::string& name) {
  xcb_randr_get_screen_resources_current_reply_t* resources =
      xcb_randr_get_screen_resources_current_reply(
          connection, xcb_randr_get_screen_resources_current(connection, root), nullptr);
  if (!resources) return 0;
  std::uint32_t found = 0;
  const xcb_randr_output_t* outputs = xcb_randr_get_screen_resources_current_outputs(resources);
  for (int index = 0; index < xcb_randr_get_screen_resources_current_outputs_length(resources);
       ++index) {
    xcb_randr_get_output_info_reply_t* info = xcb_randr_get_output_info_reply(
        connection,
        xcb_randr_get_output_info(connection, outputs[index], resources->config_timestamp),
        nullptr);
    if (info) {
      // The name in the reply has no closing null, so its length must be passed along.
      const std::string outputName(reinterpret_cast<char*>(xcb_randr_get_output_info_name(info)),
                                   xcb_randr_get_output_info_name_length(info));
      if (outputName == name) found = outputs[index];
    }
    std::free(info);
  }
  std::free(resources);
  return found;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(connection)) return 3;
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
  const std::string mode = argv[1];
  // Stands for an unknown mode, and for monitors without an output name.
  int result = 2;
  if (mode == "window") {
    result = showWindows(connection, screen, argc, argv);
  } else if (mode == "drawn") {
    result = showDrawnWindow(connection, screen, argc, argv);
  } else if (mode == "late") {
    result = showLateWindow(connection, screen, argc, argv);
  } else if (mode == "monitors" && argc >= 3) {
    // Tells the server that this client speaks RandR 1.5, the version that brought monitors. The
    // answer itself is not used, only freed.
    free(xcb_randr_query_version_reply(connection, xcb_randr_query_version(connection, 1, 5),
                                       nullptr));
    const std::uint32_t output = outputNamed(connection, screen->root, argv[2]);
    const std::uint16_t half = screen->width_in_pixels / 2;
    // A monitor may not take an output's name; listing the output replaces
    // the automatic monitor the server made for it.
    const bool left = setMonitor(connection, screen->root, atom(connection, "CAPTURE-LEFT"), true,
                                 0, 0, half, screen->height_in_pixels, {output});
    // Starts where the left half ends, at 960 on a screen 1920 wide, and lists no output, as the
    // left monitor already has it.
    const bool right = setMonitor(connection, screen->root, atom(connection, "CAPTURE-RIGHT"),
                                  false, half, 0, half, screen->height_in_pixels, {});
    result = output && left && right ? 0 : 1;
  } else if (mode == "unmonitors") {
    free(xcb_randr_query_version_reply(connection, xcb_randr_query_version(connection, 1, 5),
                                       nullptr));
    xcb_randr_delete_monitor(connection, screen->root, atom(connection, "CAPTURE-RIGHT"));
    xcb_randr_delete_monitor(connection, screen->root, atom(connection, "CAPTURE-LEFT"));
    result = 0;
  }
  // The delete requests are still in xcb's buffer at this point and would be lost if the
  // connection were closed first.
  xcb_flush(connection);
  xcb_disconnect(connection);
  return result;
}
