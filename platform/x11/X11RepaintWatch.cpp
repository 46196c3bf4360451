#include "platform/x11/X11RepaintWatch.h"

#include "platform/tasks/Sleep.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <QRegion>

#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>

namespace quillmark::x11 {

namespace {

using SteadyClock = std::chrono::steady_clock;

bool hasDamage(xcb_connection_t* connection) {
  const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_damage_id);
  if (!extension || !extension->present) return false;
  xcb_damage_query_version_reply_t* version = xcb_damage_query_version_reply(
      connection, xcb_damage_query_version(connection, 1, 1), nullptr);
  const bool present = version != nullptr;
  std::free(version);
  return present;
}

// Whether the server processed request `later` no earlier than `earlier`; the
// numbers wrap.
bool notBefore(std::uint32_t later, std::uint32_t earlier) {
  return static_cast<std::int32_t>(later - earlier) >= 0;
}

bool viewable(xcb_connection_t* connection, std::uint32_t window) {
  xcb_generic_error_t* error = nullptr;
  xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
      connection, xcb_get_window_attributes(connection, window), &error);
  // A frame the window manager destroyed is gone as well.
  const bool result = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
  std::free(attributes);
  std::free(error);
  return result;
}

// The pixels of `rows` rows spread over `area` of the root, each row whole.
std::vector<std::uint32_t> sampleRows(xcb_connection_t* connection, xcb_window_t root,
                                      const QRect& area, int rows) {
  std::vector<xcb_get_image_cookie_t> cookies;
  for (int row = 0; row < rows; ++row) {
    const int y = area.top() + 1 + (area.height() - 3) * row / std::max(rows - 1, 1);
    cookies.push_back(xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, root,
                                    std::int16_t(area.left()), std::int16_t(y),
                                    std::uint16_t(area.width()), 1, 0x00ffffff));
  }
  std::vector<std::uint32_t> pixels;
  for (const xcb_get_image_cookie_t cookie : cookies) {
    xcb_get_image_reply_t* reply = xcb_get_image_reply(connection, cookie, nullptr);
    if (!reply) continue;
    // 32 bits a pixel at the depths a screen of ours has (24 and 32).
    if (reply->depth >= 24 && xcb_get_image_data_length(reply) >= area.width() * 4) {
      const auto* data = reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(reply));
      pixels.insert(pixels.end(), data, data + area.width());
    }
    std::free(reply);
  }
  return pixels;
}

}  // namespace

std::optional<ShownFrame> shownFrame(xcb_connection_t* connection, std::uint32_t window) {
  if (!connection) return std::nullopt;
  ShownFrame frame;
  frame.window = window;
  for (;;) {
    xcb_generic_error_t* error = nullptr;
    xcb_query_tree_reply_t* tree =
        xcb_query_tree_reply(connection, xcb_query_tree(connection, frame.window), &error);
    std::free(error);
    if (!tree) return std::nullopt;
    const xcb_window_t parent = tree->parent;
    const xcb_window_t root = tree->root;
    std::free(tree);
    if (parent == root || parent == XCB_WINDOW_NONE) break;
    frame.window = parent;
    frame.reparented = true;
  }
  xcb_generic_error_t* error = nullptr;
  xcb_get_geometry_reply_t* geometry =
      xcb_get_geometry_reply(connection, xcb_get_geometry(connection, frame.window), &error);
  std::free(error);
  if (!geometry) return std::nullopt;
  const int border = geometry->border_width;
  frame.area =
      QRect(geometry->x, geometry->y, geometry->width + 2 * border, geometry->height + 2 * border);
  std::free(geometry);
  frame.viewable = viewable(connection, frame.window);
  return frame;
}

class RepaintWatch::Filter final : public QAbstractNativeEventFilter {
 public:
  struct Drawing {
    QRect area;
    std::uint32_t sequence;
    SteadyClock::time_point time;
  };

  Filter(xcb_connection_t* connection, xcb_drawable_t drawable)
      : m_connection(connection), m_drawable(drawable) {
    if (!connection || !hasDamage(connection)) return;
    m_notifyEvent =
        xcb_get_extension_data(connection, &xcb_damage_id)->first_event + XCB_DAMAGE_NOTIFY;
    m_damage = xcb_generate_id(connection);
    // Every drawing is reported with its rectangle, also where some was already.
    m_created =
        xcb_damage_create(connection, m_damage, drawable, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES)
            .sequence;
    xcb_flush(connection);
    QCoreApplication::instance()->installNativeEventFilter(this);
  }
  ~Filter() override {
    if (!m_damage) return;
    QCoreApplication::instance()->removeNativeEventFilter(this);
    xcb_damage_destroy(m_connection, m_damage);
    xcb_flush(m_connection);
  }

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != m_notifyEvent) return false;
    auto* notify = reinterpret_cast<xcb_damage_notify_event_t*>(event);
    if (notify->damage != m_damage) return false;
    ++m_reports;
    m_drawings.push_back(
        {QRect(notify->area.x, notify->area.y, notify->area.width, notify->area.height),
         event->full_sequence, SteadyClock::now()});
    return false;
  }

  // Whether a part of `area` drawn since `from` and not drawn over again
  // stands in one flat colour: a window's background, with its picture
  // perhaps still to come.
  bool showsFlatBackground(const QRect& area, std::uint32_t from) const {
    constexpr int leastSide = 32;
    constexpr int mostChecked = 16;
    int checked = 0;
    for (std::size_t index = 0; index < m_drawings.size() && checked < mostChecked; ++index) {
      const Drawing& drawing = m_drawings[index];
      if (!notBefore(drawing.sequence, from)) continue;
      QRegion standing(drawing.area & area);
      for (std::size_t later = index + 1; later < m_drawings.size() && !standing.isEmpty();
           ++later) {
        standing -= m_drawings[later].area;
      }
      for (const QRect& part : standing) {
        if (part.width() < leastSide || part.height() < leastSide || checked >= mostChecked) {
          continue;
        }
        ++checked;
        const std::vector<std::uint32_t> pixels = sampleRows(m_connection, m_drawable, part, 3);
        if (!pixels.empty() && std::all_of(pixels.begin(), pixels.end(), [&](std::uint32_t pixel) {
              return pixel == pixels.front();
            })) {
          return true;
        }
      }
    }
    return false;
  }

  // Whether some tile of `area` of at least 32 × 32 pixels stands in one
  // flat colour now.
  bool hasFlatTile(const QRect& area) const {
    constexpr int leastSide = 32;
    const int columns = std::clamp(area.width() / 128, 1, 4);
    const int rows = std::clamp(area.height() / 128, 1, 4);
    if (area.width() < leastSide || area.height() < leastSide) return false;
    for (int row = 0; row < rows; ++row) {
      for (int column = 0; column < columns; ++column) {
        const QRect tile(area.left() + area.width() * column / columns,
                         area.top() + area.height() * row / rows, area.width() / columns,
                         area.height() / rows);
        // Rows and a column: a picture of level bands is the same along a row.
        std::vector<std::uint32_t> pixels = sampleRows(m_connection, m_drawable, tile, 3);
        const std::vector<std::uint32_t> middle = sampleColumn(tile);
        pixels.insert(pixels.end(), middle.begin(), middle.end());
        if (!pixels.empty() && std::all_of(pixels.begin(), pixels.end(), [&](std::uint32_t pixel) {
              return pixel == pixels.front();
            })) {
          return true;
        }
      }
    }
    return false;
  }

  // The pixels of the column through the middle of `area`.
  std::vector<std::uint32_t> sampleColumn(const QRect& area) const {
    std::vector<std::uint32_t> pixels;
    xcb_get_image_reply_t* reply =
        xcb_get_image_reply(m_connection,
                            xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_drawable,
                                          std::int16_t(area.center().x()), std::int16_t(area.top()),
                                          1, std::uint16_t(area.height()), 0x00ffffff),
                            nullptr);
    if (!reply) return pixels;
    // One pixel a row, each row padded to 32 bits at the depths of ours.
    if (reply->depth >= 24 && xcb_get_image_data_length(reply) >= area.height() * 4) {
      const auto* data = reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(reply));
      pixels.assign(data, data + area.height());
    }
    std::free(reply);
    return pixels;
  }

  xcb_connection_t* m_connection;
  xcb_drawable_t m_drawable;
  std::uint8_t m_notifyEvent = 0;
  xcb_damage_damage_t m_damage = 0;
  std::uint32_t m_created = 0;
  std::uint32_t m_unmapped = 0;
  int m_reports = 0;
  std::vector<Drawing> m_drawings;
};

RepaintWatch::RepaintWatch(xcb_connection_t* connection, std::uint32_t drawable)
    : m_filter(std::make_unique<Filter>(connection, drawable)) {}

RepaintWatch::~RepaintWatch() = default;

int RepaintWatch::reports() const {
  return m_filter->m_reports;
}

Task<> RepaintWatch::settled(CancellationToken cancellation, std::chrono::milliseconds quiet,
                             std::chrono::milliseconds limit) {
  constexpr std::chrono::milliseconds step(10);
  std::chrono::milliseconds waited(0);
  std::chrono::milliseconds still(0);
  int seen = reports();
  while (waited < limit && still < quiet) {
    co_await sleepFor(step, cancellation);
    waited += step;
    if (reports() != seen) {
      seen = reports();
      still = std::chrono::milliseconds(0);
    } else {
      still += step;
    }
  }
}

void RepaintWatch::unmapping(const std::function<void()>& unmap) {
  Filter& filter = *m_filter;
  if (!filter.m_damage) {
    unmap();
    return;
  }
  // While the server is held nobody else's requests run, so the window
  // manager's answer to the unmap is numbered after the release.
  xcb_grab_server(filter.m_connection);
  unmap();
  filter.m_unmapped = xcb_ungrab_server(filter.m_connection).sequence;
  xcb_flush(filter.m_connection);
}

Task<RepaintWatch::Uncovering> RepaintWatch::uncovered(std::vector<ShownFrame> frames,
                                                       std::vector<QRect> lately, QRect clip,
                                                       CancellationToken cancellation) {
  co_return co_await uncovered(std::move(frames), std::move(lately), clip, std::move(cancellation),
                               UncoverBounds{});
}

Task<RepaintWatch::Uncovering> RepaintWatch::uncovered(std::vector<ShownFrame> frames,
                                                       std::vector<QRect> lately, QRect clip,
                                                       CancellationToken cancellation,
                                                       UncoverBounds bounds) {
  Filter& filter = *m_filter;
  Uncovering result;
  const SteadyClock::time_point began = SteadyClock::now();
  const auto since = [](SteadyClock::time_point from) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - from);
  };
  constexpr std::chrono::milliseconds step(4);
  const auto allGone = [&] {
    return std::none_of(frames.begin(), frames.end(), [&](const ShownFrame& frame) {
      return viewable(filter.m_connection, frame.window);
    });
  };
  // On a busy machine the window manager can take far longer than any
  // redraw; until it has, our frames would be in the picture.
  const SteadyClock::time_point framesDeadline = SteadyClock::now() + bounds.framesGone;
  while (!allGone()) {
    if (SteadyClock::now() >= framesDeadline) {
      result.framesTook = since(began);
      co_return result;
    }
    co_await sleepFor(step, cancellation);
  }
  result.framesGone = true;
  result.framesTook = since(began);
  const SteadyClock::time_point gone = SteadyClock::now();
  if (!filter.m_damage) {
    co_await sleepFor(bounds.quiet, cancellation);
    result.redrawTook = since(gone);
    co_return result;
  }
  const SteadyClock::time_point deadline = gone + bounds.redrawn;
  for (;;) {
    bool covered = true;
    SteadyClock::time_point lastDrawing;
    for (const ShownFrame& frame : frames) {
      const QRect area = frame.area & clip;
      const std::uint32_t from = frame.reparented ? filter.m_unmapped : filter.m_created;
      QRegion missing(area);
      for (const Filter::Drawing& drawing : filter.m_drawings) {
        if (!notBefore(drawing.sequence, from) || !drawing.area.intersects(area)) continue;
        missing -= drawing.area;
        lastDrawing = std::max(lastDrawing, drawing.time);
      }
      covered = covered && missing.isEmpty();
    }
    for (const QRect& went : lately) {
      const QRect area = went & clip;
      for (const Filter::Drawing& drawing : filter.m_drawings) {
        if (!notBefore(drawing.sequence, filter.m_created) || !drawing.area.intersects(area))
          continue;
        lastDrawing = std::max(lastDrawing, drawing.time);
      }
    }
    if (covered && SteadyClock::now() - lastDrawing >= bounds.quiet) {
      // Drawn once is not yet at rest: a window that fills its background
      // first draws its picture later, so a flat fill waits for that, to the
      // bound.
      bool flat = false;
      for (const ShownFrame& frame : frames) {
        const std::uint32_t from = frame.reparented ? filter.m_unmapped : filter.m_created;
        flat = flat || filter.showsFlatBackground(frame.area & clip, from);
      }
      for (const QRect& went : lately) flat = flat || filter.hasFlatTile(went & clip);
      if (!flat) {
        result.settled = true;
        break;
      }
    }
    if (SteadyClock::now() >= deadline) break;
    co_await sleepFor(step, cancellation);
  }
  result.redrawTook = since(gone);
  co_return result;
}

}  // namespace quillmark::x11
