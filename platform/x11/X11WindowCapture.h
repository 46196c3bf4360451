#pragma once

// One window's own pixels. Through Composite the window's off-screen pixmap is
// read, so parts covered by other windows come out whole; a window that no
// compositor redirects yet is redirected for the capture and given time to
// repaint (until Damage stays quiet) before its pixmap is read. Without
// Composite only the part of the window on the screen is read, as it shows.

#include "platform/tasks/CancellationToken.h"
#include "platform/tasks/Task.h"

#include <QImage>

#include <cstdint>
#include <optional>

struct xcb_connection_t;

namespace quillmark::x11 {

class ScreenGrabber;

// Main thread. Nothing when the window is gone or cannot be read.
Task<std::optional<QImage>> captureWindowContents(xcb_connection_t* connection,
                                                  ScreenGrabber& grabber, std::uint32_t window,
                                                  CancellationToken cancellation);

// Whether the server offers Composite 0.2 (named window pixmaps).
bool hasComposite(xcb_connection_t* connection);

}  // namespace quillmark::x11
