/*
 * Reads one window's pixels by the first of three routes that applies. Its named pixmap is tried
 * first; where the server will not name one, the window is redirected for the length of the
 * capture and tried again; the area it covers on the root is the last resort. The size is read
 * once at the start and serves every route.
 */
#include "platform/x11/X11WindowCapture.h"

#include "platform/x11/X11Connection.h"
#include "platform/x11/X11RepaintWatch.h"
#include "platform/x11/X11ScreenGrabber.h"

#include <xcb/composite.h>
#include <xcb/xcb.h>

#include <cstdlib>

namespace quillmark::x11 {

namespace {

// The server names a pixmap only for a viewable window that is redirected, so an error here is an
// ordinary answer that moves the caller on to its next route. On success the caller owns the
// pixmap and must free it.
std::optional<xcb_pixmap_t> namePixmap(xcb_connection_t* connection, xcb_window_t window) {
  const xcb_pixmap_t pixmap = xcb_generate_id(connection);
  xcb_generic_error_t* error = xcb_request_check(
      connection, xcb_composite_name_window_pixmap_checked(connection, window, pixmap));
  if (error) {
    std::free(error);
    return std::nullopt;
  }
  return pixmap;
}

// Without Composite: the window as it shows on the root, its off-screen parts black.
std::optional<QImage> visibleRegion(xcb_connection_t* connection, ScreenGrabber& grabber,
                                    xcb_window_t window, int width, int height) {
  // The position may be negative: with x at -20, the first 20 columns of the grab stay black.
  xcb_translate_coordinates_reply_t* position = xcb_translate_coordinates_reply(
      connection, xcb_translate_coordinates(connection, window, rootWindow(connection), 0, 0),
      nullptr);
  if (!position) return std::nullopt;
  const int x = position->dst_x;
  const int y = position->dst_y;
  std::free(position);
  return grabber.grab(x, y, width, height);
}

}  // namespace

bool hasComposite(xcb_connection_t* connection) {
  const xcb_query_extension_reply_t* extension =
      xcb_get_extension_data(connection, &xcb_composite_id);
  if (!extension || !extension->present) return false;
  xcb_composite_query_version_reply_t* version = xcb_composite_query_version_reply(
      connection, xcb_composite_query_version(connection, 0, 4), nullptr);
  // A reply of 0.4 passes by its minor number, 1.0 by its major one, and 0.1 fails.
  const bool named = version && (version->major_version > 0 || version->minor_version >= 2);
  std::free(version);
  return named;
}

Task<std::optional<QImage>> captureWindowContents(xcb_connection_t* connection,
                                                  ScreenGrabber& grabber, std::uint32_t window,
                                                  CancellationToken cancellation) {
  if (!connection) co_return std::nullopt;
  xcb_get_geometry_reply_t* geometry =
      xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
  if (!geometry) co_return std::nullopt;
  const int width = geometry->width;
  const int height = geometry->height;
  std::free(geometry);

  if (!hasComposite(connection))
    co_return visibleRegion(connection, grabber, window, width, height);

  // A compositor already keeps the window off screen: its pixmap is current.
  if (std::optional<xcb_pixmap_t> pixmap = namePixmap(connection, window)) {
    std::optional<QImage> image = grabber.grabDrawable(*pixmap, 0, 0, width, height);
    xcb_free_pixmap(connection, *pixmap);
    co_return image;
  }

  // The watch has to exist before the redirect, or the repainting that the redirect sets off could
  // go by uncounted.
  auto watch = std::make_unique<RepaintWatch>(connection, window);
  xcb_composite_redirect_window(connection, window, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
  sync(connection);
  std::optional<QImage> image;
  try {
    co_await watch->settled(cancellation);
    if (std::optional<xcb_pixmap_t> pixmap = namePixmap(connection, window)) {
      image = grabber.grabDrawable(*pixmap, 0, 0, width, height);
      xcb_free_pixmap(connection, *pixmap);
    }
  } catch (...) {
    // Whatever the wait or the read throws, the window must not stay redirected: the redirect
    // would otherwise last as long as the connection.
    xcb_composite_unredirect_window(connection, window, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
    watch.reset();
    xcb_flush(connection);
    throw;
  }
  xcb_composite_unredirect_window(connection, window, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
  watch.reset();
  xcb_flush(connection);
  if (!image) co_return visibleRegion(connection, grabber, window, width, height);
  co_return image;
}

}  // namespace quillmark::x11
