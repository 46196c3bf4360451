#include "platform/x11/X11ScreenGrabber.h"

#include "platform/x11/X11Connection.h"
#include "platform/x11/X11PixelConversion.h"

#include <QImage>
#include <QPainter>

#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace quillmark::x11 {

namespace {

struct Segment {
  int shmid = -1;
  std::uint8_t* address = nullptr;
  std::size_t size = 0;
  xcb_shm_seg_t seg = 0;
};

bool serverHasSharedMemory(xcb_connection_t* connection) {
  const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_shm_id);
  if (!extension || !extension->present) return false;
  xcb_shm_query_version_reply_t* version =
      xcb_shm_query_version_reply(connection, xcb_shm_query_version(connection), nullptr);
  const bool present = version != nullptr;
  std::free(version);
  return present;
}

}  // namespace

class ScreenGrabber::Implementation {
 public:
  // The rows of one band: about a megabyte of pixels.
  static constexpr std::size_t bandBytes = std::size_t(1) << 20;

  explicit Implementation(xcb_connection_t* connection) : connection(connection) {
    sharedMemory = connection && serverHasSharedMemory(connection);
    if (connection) {
      auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
      if (screens.rem) {
        root = screens.data->root;
        rootWidth = screens.data->width_in_pixels;
        rootHeight = screens.data->height_in_pixels;
      }
    }
  }

  // A segment for one grab, attached on both sides. None is kept between
  // grabs: even a band's would stay resident while the program idles, for
  // an attachment that costs far less than reading the screen.
  std::optional<Segment> segmentOf(std::size_t size) {
    Segment segment;
    segment.size = size;
    segment.shmid = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    if (segment.shmid < 0) return std::nullopt;
    void* address = shmat(segment.shmid, nullptr, 0);
    if (address == reinterpret_cast<void*>(-1)) {
      shmctl(segment.shmid, IPC_RMID, nullptr);
      return std::nullopt;
    }
    segment.address = static_cast<std::uint8_t*>(address);
    segment.seg = xcb_generate_id(connection);
    xcb_void_cookie_t cookie = xcb_shm_attach_checked(connection, segment.seg,
                                                      static_cast<std::uint32_t>(segment.shmid), 0);
    xcb_generic_error_t* error = xcb_request_check(connection, cookie);
    // Marked for removal at once: the kernel frees it when the last side detaches.
    shmctl(segment.shmid, IPC_RMID, nullptr);
    if (error) {
      std::free(error);
      shmdt(segment.address);
      sharedMemory = false;
      return std::nullopt;
    }
    return segment;
  }

  void release(const Segment& segment) {
    xcb_shm_detach(connection, segment.seg);
    shmdt(segment.address);
  }

  // The server writes each band of rows into one small segment, made for
  // this grab and dropped after it, and each band is copied into the image.
  // A fresh segment of a whole screen has each of its pages faulted in by
  // the server as it writes, which takes longer than the reading itself and
  // than these copies; keeping one between grabs would hold a screenful
  // resident while the program idles. The server is held while the bands
  // are read, so that they show one moment of the screen.
  std::optional<QImage> grabShared(xcb_drawable_t drawable, int x, int y, int width, int height) {
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
    const int bandRows =
        static_cast<int>(std::clamp<std::size_t>(bandBytes / rowBytes, 1, std::size_t(height)));
    std::optional<Segment> segment = segmentOf(rowBytes * static_cast<std::size_t>(bandRows));
    if (!segment) return std::nullopt;
    std::optional<QImage> image(std::in_place, width, height, QImage::Format_ARGB32_Premultiplied);
    if (image->isNull()) image.reset();
    const bool held = image && bandRows < height;
    if (held) xcb_grab_server(connection);
    for (int top = 0; image && top < height; top += bandRows) {
      const int rows = std::min(bandRows, height - top);
      xcb_shm_get_image_reply_t* reply = xcb_shm_get_image_reply(
          connection,
          xcb_shm_get_image(connection, drawable, static_cast<std::int16_t>(x),
                            static_cast<std::int16_t>(y + top), static_cast<std::uint16_t>(width),
                            static_cast<std::uint16_t>(rows), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP,
                            segment->seg, 0),
          nullptr);
      if (!reply || reply->depth < 24) {
        image.reset();
      } else {
        auto* target = reinterpret_cast<std::uint32_t*>(image->scanLine(top));
        std::memcpy(target, segment->address, rowBytes * static_cast<std::size_t>(rows));
        makeOpaque(target, static_cast<std::size_t>(width) * static_cast<std::size_t>(rows));
      }
      std::free(reply);
    }
    if (held) {
      xcb_ungrab_server(connection);
      xcb_flush(connection);
    }
    release(*segment);
    return image;
  }

  std::optional<QImage> grabPlain(xcb_drawable_t drawable, int x, int y, int width, int height) {
    xcb_get_image_reply_t* reply = xcb_get_image_reply(
        connection,
        xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, static_cast<std::int16_t>(x),
                      static_cast<std::int16_t>(y), static_cast<std::uint16_t>(width),
                      static_cast<std::uint16_t>(height), ~0u),
        nullptr);
    if (!reply) return std::nullopt;
    const int length = xcb_get_image_data_length(reply);
    std::optional<QImage> result;
    if (reply->depth >= 24 && length >= width * height * 4) {
      QImage image = premultipliedImage(xcb_get_image_data(reply), width, height,
                                        static_cast<std::size_t>(length) / height);
      if (!image.isNull()) result = std::move(image);
    }
    std::free(reply);
    return result;
  }

  std::optional<QImage> grabDirect(xcb_drawable_t drawable, int x, int y, int width, int height) {
    if (width <= 0 || height <= 0 || width > 32767 || height > 32767) return std::nullopt;
    if (sharedMemory) {
      if (auto image = grabShared(drawable, x, y, width, height)) return image;
    }
    return grabPlain(drawable, x, y, width, height);
  }

  xcb_connection_t* connection;
  bool sharedMemory = false;
  xcb_window_t root = XCB_WINDOW_NONE;
  int rootWidth = 0;
  int rootHeight = 0;
};

ScreenGrabber::ScreenGrabber(xcb_connection_t* connection)
    : m_implementation(std::make_unique<Implementation>(connection)) {}

ScreenGrabber::~ScreenGrabber() = default;

bool ScreenGrabber::usesSharedMemory() const {
  return m_implementation->sharedMemory;
}

std::optional<QImage> ScreenGrabber::grab(int x, int y, int width, int height) {
  Implementation& self = *m_implementation;
  if (!self.connection || width <= 0 || height <= 0) return std::nullopt;
  const int left = std::max(x, 0);
  const int top = std::max(y, 0);
  const int right = std::min(x + width, self.rootWidth);
  const int bottom = std::min(y + height, self.rootHeight);
  if (left == x && top == y && right == x + width && bottom == y + height) {
    return self.grabDirect(self.root, x, y, width, height);
  }
  // Partly off the root: what lies outside stays black.
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) return std::nullopt;
  image.fill(0xff000000u);
  if (right > left && bottom > top) {
    std::optional<QImage> inside =
        self.grabDirect(self.root, left, top, right - left, bottom - top);
    if (!inside) return std::nullopt;
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(left - x, top - y, *inside);
  }
  return image;
}

std::optional<QImage> ScreenGrabber::grabDrawable(std::uint32_t drawable, int x, int y, int width,
                                                  int height) {
  if (!m_implementation->connection) return std::nullopt;
  return m_implementation->grabDirect(drawable, x, y, width, height);
}

}  // namespace quillmark::x11
