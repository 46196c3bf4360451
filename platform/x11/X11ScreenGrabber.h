#pragma once

// Grabs of the root window: through MIT-SHM when the server offers it (the
// server writes bands of rows into a small segment the grab copies from),
// else plain GetImage. The result is opaque premultiplied ARGB32. Main thread only; the
// images may then travel anywhere.

#include <cstdint>
#include <memory>
#include <optional>

class QImage;
struct xcb_connection_t;

namespace quillmark::x11 {

class ScreenGrabber {
 public:
  explicit ScreenGrabber(xcb_connection_t* connection);
  ~ScreenGrabber();
  ScreenGrabber(const ScreenGrabber&) = delete;
  ScreenGrabber& operator=(const ScreenGrabber&) = delete;

  // The root's pixels at (x, y), width × height, in root coordinates. Parts
  // outside the root are black. Nothing when the server refuses.
  std::optional<QImage> grab(int x, int y, int width, int height);

  // Part of a drawable (a window or a window's pixmap), which must lie inside it.
  std::optional<QImage> grabDrawable(std::uint32_t drawable, int x, int y, int width, int height);

  bool usesSharedMemory() const;

 private:
  class Implementation;
  std::unique_ptr<Implementation> m_implementation;
};

}  // namespace quillmark::x11
