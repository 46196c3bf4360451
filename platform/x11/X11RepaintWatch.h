#pragma once

// Waits until a drawable has stopped changing: created before a change (a
// window redirected or unmapped), it counts the server's Damage reports, and
// settled() returns once none came for a quiet period, or at the limit. On the
// root window it sees every window's drawing, and uncovered() waits for the
// windows below to redraw where ours stood; it also hears their exposures, so
// it tells the background the server fills in from what a window drew.
// Without Damage it waits the quiet period once. Main thread; Qt reads the
// events.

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
  // Whether it was on the screen when it was looked at.
  bool viewable = false;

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
  // window manager acts on it only after the release. On a root window's
  // watch, first every other window that shows within `area` is made to
  // report its exposures to this watch, until it ends.
  void unmapping(const QRect& area, const std::function<void()>& unmap);

  // On a root window's watch, for windows of ours that went before a watch
  // could see what they uncovered: every other window that shows within
  // `area` reports its exposures to this watch and is exposed there again,
  // so that it draws it again, its own background filled in first. Drawing
  // counts from this watch's start (a frame not reparented).
  void exposeAgain(const QRect& area);

  // Whether a watch is running unmap() with the server held now.
  static bool holdsServer();

  // How long uncovered() waits. Our frames going is certain to happen: only a
  // window manager that hangs takes longer than `framesGone`. The windows
  // below are waited for while their drawing still arrives, up to `redrawn`
  // after our frames went, a wait a user does not notice beside a capture.
  struct UncoverBounds {
    std::chrono::milliseconds framesGone{5000};
    std::chrono::milliseconds redrawn{500};
    // Without drawing there for this long, what was drawn stands.
    std::chrono::milliseconds quiet{16};
  };

  // What uncovered() saw: how long our frames took to go, and the windows
  // below to settle from then; `settled` false when the bound ran out first.
  struct Uncovering {
    bool framesGone = false;
    std::chrono::milliseconds framesTook{0};
    std::chrono::milliseconds redrawTook{0};
    bool settled = false;
  };

  // On a root window's watch, after unmapping() took down what showed
  // `frames`: waits until they are off the screen, false when they are still
  // there after bounds.framesGone (framesGone false). Then until every pixel
  // of them within `clip` that showed (no other window above it) has been
  // drawn again and `quiet` passed without drawing there; at most
  // bounds.redrawn from when they went. A part that an exposure left in one
  // flat colour with nothing drawn over it since is the exposed window's own
  // background, its picture still to come, and holds the wait; flat colour
  // that a window drew is its picture. Drawing counts from the unmap for a
  // window of ours without a frame; in a frame, the frame's own background
  // shows first, so it counts from the release on, when only the window
  // manager can take the frame down. `lately` are areas where windows of
  // ours went off the screen before this watch began: what was drawn there
  // is unseen, so they wait for `quiet` alone.
  Task<Uncovering> uncovered(std::vector<ShownFrame> frames, std::vector<QRect> lately, QRect clip,
                             CancellationToken cancellation, UncoverBounds bounds);
  Task<Uncovering> uncovered(std::vector<ShownFrame> frames, std::vector<QRect> lately, QRect clip,
                             CancellationToken cancellation);

 private:
  class Filter;
  std::unique_ptr<Filter> m_filter;
};

}  // namespace quillmark::x11
