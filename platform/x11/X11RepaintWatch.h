#pragma once

// Waits until a drawable has stopped changing: created before a change (a
// window redirected or unmapped), it counts the server's Damage reports, and
// settled() returns once none came for a quiet period, or at the limit. On the
// root window it sees every window's drawing. Without Damage it waits the
// quiet period once. Main thread; Qt reads the events.

#include "platform/tasks/CancellationToken.h"
#include "platform/tasks/Task.h"

#include <chrono>
#include <cstdint>
#include <memory>

struct xcb_connection_t;

namespace quillmark::x11 {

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

 private:
  class Filter;
  std::unique_ptr<Filter> m_filter;
};

}  // namespace quillmark::x11
