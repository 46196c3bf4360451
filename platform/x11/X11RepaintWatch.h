#pragma once

// Waits until a drawable has stopped changing: created before a change (a
// window redirected or unmapped), it counts the server's Damage reports, and
// settled() returns once none came for a quiet period, or at the limit. On the
// root window it sees every window's drawing, and uncovered() waits for the
// windows below to redraw where ours stood. Without Damage it waits the quiet
// period once. Main thread; Qt reads the events.

#include "platform/tasks/CancellationToken.h"
#include "platform/tasks/Task.h"

#include <QRect>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct xcb_connection_t;

namespace quillmark::x11 {

// The top-level window the server shows for one of ours: the window manager's
// frame around it, or the window itself where nothing reparented it.
struct ShownFrame {
  std::uint32_t window = 0;
  // Root pixels, the border included.
  QRect area;
  bool reparented = false;

  bool operator==(const ShownFrame&) const = default;
};

// Nothing when the window does not exist.
std::optional<ShownFrame> shownFrame(xcb_connection_t* connection, std::uint32_t window);

class RepaintWatch {
 public:
  RepaintWatch(xcb_connection_t* connection, std::uint32_t drawable);
  ~RepaintWatch();
  RepaintWatch(const RepaintWatch&) = delete;
  RepaintWatch& operator=(const RepaintWatch&) = delete;

  int reports() const;
  Task<> settled(CancellationToken cancellation,
                 std::chrono::milliseconds quiet = std::chrono::milliseconds(40),
                 std::chrono::milliseconds limit = std::chrono::milliseconds(400));

  // Runs `unmap`, which unmaps windows of ours, with the server held: the
  // window manager acts on it only after the release.
  void unmapping(const std::function<void()>& unmap);

  // On a root window's watch, after unmapping() took down what showed
  // `frames`: waits until they are off the screen and every pixel of them
  // within `clip` has been drawn again, then `quiet` without drawing there,
  // and no part of them whose last drawing left one flat colour (a
  // background filled before the picture that follows it); at most `limit`. Drawing counts from the unmap for a window of ours without a
  // frame; in a frame, the frame's own background shows first, so it counts
  // from the release on, when only the window manager can take the frame down.
  Task<> uncovered(std::vector<ShownFrame> frames, QRect clip, CancellationToken cancellation,
                   std::chrono::milliseconds quiet = std::chrono::milliseconds(16),
                   std::chrono::milliseconds limit = std::chrono::milliseconds(100));

 private:
  class Filter;
  std::unique_ptr<Filter> m_filter;
};

}  // namespace quillmark::x11
