#pragma once

// Whether a compositing manager runs, and when one starts or stops: it owns
// the _NET_WM_CM_S<screen> selection. Without one, the server shows the
// transparent pixels of a translucent window as they are stored, black.

#include <cstdint>
#include <functional>
#include <memory>

struct xcb_connection_t;

namespace quillmark::x11 {

// On the connection's first screen. False without a connection.
bool compositingManagerRuns(xcb_connection_t* connection);

// Calls `changed` with whether one runs each time the selection changes hands,
// for as long as the watch lives. Main thread; Qt reads the events.
class CompositingWatch {
 public:
  CompositingWatch(xcb_connection_t* connection, std::function<void(bool runs)> changed);
  ~CompositingWatch();
  CompositingWatch(const CompositingWatch&) = delete;
  CompositingWatch& operator=(const CompositingWatch&) = delete;

 private:
  class Filter;
  std::unique_ptr<Filter> m_filter;
};

}  // namespace quillmark::x11
