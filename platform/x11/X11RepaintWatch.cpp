#include "platform/x11/X11RepaintWatch.h"

#include "platform/tasks/Sleep.h"
#include "platform/x11/X11Connection.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <QRegion>

#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <unordered_map>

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

// Other programs' windows that report their exposures to us, with our event
// mask on each before the first watch asked: watches overlap, and the mask
// goes back only when the last one ends.
struct ExposureHold {
  std::uint32_t mask = 0;
  int watches = 0;
};
std::map<std::pair<xcb_connection_t*, xcb_window_t>, ExposureHold>& exposureHolds() {
  static std::map<std::pair<xcb_connection_t*, xcb_window_t>, ExposureHold> holds;
  return holds;
}

// A window gone by now answers with an error, which is of no interest.
void setEventMask(xcb_connection_t* connection, xcb_window_t window, std::uint32_t mask) {
  const xcb_void_cookie_t cookie =
      xcb_change_window_attributes_checked(connection, window, XCB_CW_EVENT_MASK, &mask);
  xcb_discard_reply(connection, cookie.sequence);
}

int s_serverHeld = 0;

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
    // An exposure: the server filled `area` with the window's own
    // background, if it has one, just before it told of it.
    bool exposure = false;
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
    // A watch the application's objects keep goes after the application.
    if (QCoreApplication* application = QCoreApplication::instance()) {
      application->removeNativeEventFilter(this);
    }
    xcb_damage_destroy(m_connection, m_damage);
    auto& holds = exposureHolds();
    for (const auto& [window, origin] : m_exposing) {
      const auto held = holds.find({m_connection, window});
      if (held == holds.end() || --held->second.watches > 0) continue;
      setEventMask(m_connection, window, held->second.mask);
      holds.erase(held);
    }
    xcb_flush(m_connection);
  }

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) == XCB_EXPOSE) {
      auto* expose = reinterpret_cast<xcb_expose_event_t*>(event);
      const auto found = m_exposing.find(expose->window);
      if (found != m_exposing.end()) {
        m_drawings.push_back(
            {QRect(expose->x, expose->y, expose->width, expose->height).translated(found->second),
             event->full_sequence, SteadyClock::now(), true});
      }
      // Qt's own windows need theirs too; it ignores those of others.
      return false;
    }
    if ((event->response_type & 0x7f) != m_notifyEvent) return false;
    auto* notify = reinterpret_cast<xcb_damage_notify_event_t*>(event);
    if (notify->damage != m_damage) return false;
    ++m_reports;
    m_drawings.push_back(
        {QRect(notify->area.x, notify->area.y, notify->area.width, notify->area.height),
         event->full_sequence, SteadyClock::now()});
    return false;
  }

  // Makes the windows that show within `area`, below the root, report their
  // exposures here; the root's own background is the desktop's picture.
  // Answers the windows of other programs among them, each with its inner
  // rectangle in root pixels.
  std::vector<std::pair<xcb_window_t, QRect>> hearExposures(const QRect& area) {
    std::vector<std::pair<xcb_window_t, QRect>> others;
    constexpr int mostWindows = 1024;
    auto& holds = exposureHolds();
    std::vector<std::pair<xcb_window_t, QPoint>> parents{{m_drawable, QPoint()}};
    int heard = 0;
    bool topLevel = true;
    while (!parents.empty() && heard < mostWindows) {
      std::vector<xcb_query_tree_cookie_t> trees;
      for (const auto& parent : parents) {
        trees.push_back(xcb_query_tree(m_connection, parent.first));
      }
      struct Child {
        xcb_window_t window;
        QPoint parentOrigin;
        xcb_get_window_attributes_cookie_t attributes;
        xcb_get_geometry_cookie_t geometry;
      };
      std::vector<Child> children;
      for (std::size_t index = 0; index < trees.size(); ++index) {
        xcb_generic_error_t* error = nullptr;
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(m_connection, trees[index], &error);
        std::free(error);
        if (!tree) continue;
        const xcb_window_t* windows = xcb_query_tree_children(tree);
        for (int child = 0; child < xcb_query_tree_children_length(tree); ++child) {
          children.push_back({windows[child], parents[index].second,
                              xcb_get_window_attributes(m_connection, windows[child]),
                              xcb_get_geometry(m_connection, windows[child])});
        }
        std::free(tree);
      }
      std::vector<std::pair<xcb_window_t, QPoint>> next;
      for (const Child& child : children) {
        xcb_generic_error_t* error = nullptr;
        xcb_get_window_attributes_reply_t* attributes =
            xcb_get_window_attributes_reply(m_connection, child.attributes, &error);
        std::free(error);
        error = nullptr;
        xcb_get_geometry_reply_t* geometry =
            xcb_get_geometry_reply(m_connection, child.geometry, &error);
        std::free(error);
        if (attributes && geometry && attributes->map_state == XCB_MAP_STATE_VIEWABLE &&
            attributes->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT && heard < mostWindows) {
          const int border = geometry->border_width;
          const QRect outer(child.parentOrigin + QPoint(geometry->x, geometry->y),
                            QSize(geometry->width + 2 * border, geometry->height + 2 * border));
          if (topLevel && outer.intersects(area)) m_stacking.emplace_back(child.window, outer);
          if (outer.intersects(area) && !m_exposing.contains(child.window)) {
            const QPoint origin = outer.topLeft() + QPoint(border, border);
            const std::uint32_t mask = attributes->your_event_mask;
            const auto held = holds.find({m_connection, child.window});
            if (held != holds.end()) {
              ++held->second.watches;
              m_exposing.emplace(child.window, origin);
            } else if (mask & XCB_EVENT_MASK_EXPOSURE) {
              // One of Qt's own: it hears them already, and keeps its mask.
              m_exposing.emplace(child.window, origin);
            } else {
              holds.emplace(std::pair(m_connection, child.window), ExposureHold{mask, 1});
              setEventMask(m_connection, child.window, mask | XCB_EVENT_MASK_EXPOSURE);
              m_exposing.emplace(child.window, origin);
            }
            if (held != holds.end() || !(mask & XCB_EVENT_MASK_EXPOSURE)) {
              others.emplace_back(child.window,
                                  QRect(origin, QSize(geometry->width, geometry->height)));
            }
            ++heard;
            next.emplace_back(child.window, origin);
          }
        }
        std::free(attributes);
        std::free(geometry);
      }
      parents = std::move(next);
      topLevel = false;
    }
    return others;
  }

  // What of `area` the top-level windows above `frame` hid when the
  // exposures began to be heard, other than `going`: no exposure shows it,
  // so it is never drawn again.
  QRegion hiddenAbove(const QRect& area, std::uint32_t frame,
                      const std::vector<ShownFrame>& going) const {
    QRegion hidden;
    const auto at = std::find_if(m_stacking.begin(), m_stacking.end(),
                                 [&](const auto& window) { return window.first == frame; });
    if (at == m_stacking.end()) return hidden;
    for (auto above = std::next(at); above != m_stacking.end(); ++above) {
      const bool alsoGoing = std::any_of(going.begin(), going.end(), [&](const ShownFrame& other) {
        return other.window == above->first;
      });
      if (!alsoGoing) hidden += above->second & area;
    }
    return hidden;
  }

  // Whether a part of `area` that an exposure since `from` left as the
  // server filled it, nothing drawn over it since, stands in one flat
  // colour: the exposed window's own background, its picture perhaps still
  // to come. A background picture (a pixmap) is the window's picture.
  bool showsExposedBackground(const QRect& area, std::uint32_t from) const {
    constexpr int leastSide = 32;
    constexpr int mostChecked = 16;
    int checked = 0;
    for (std::size_t index = 0; index < m_drawings.size() && checked < mostChecked; ++index) {
      const Drawing& drawing = m_drawings[index];
      if (!drawing.exposure || !notBefore(drawing.sequence, from)) continue;
      // The fill itself was reported before the exposure.
      QRegion standing(drawing.area & area);
      for (std::size_t later = index + 1; later < m_drawings.size() && !standing.isEmpty();
           ++later) {
        if (!m_drawings[later].exposure) standing -= m_drawings[later].area;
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

  xcb_connection_t* m_connection;
  xcb_drawable_t m_drawable;
  std::uint8_t m_notifyEvent = 0;
  xcb_damage_damage_t m_damage = 0;
  std::uint32_t m_created = 0;
  std::uint32_t m_unmapped = 0;
  int m_reports = 0;
  // Damage reports and exposures, in the order the server sent them.
  std::vector<Drawing> m_drawings;
  // The windows whose exposures count here, with their origins in root pixels.
  std::unordered_map<xcb_window_t, QPoint> m_exposing;
  // The root's shown children over the area heard, lowest first.
  std::vector<std::pair<xcb_window_t, QRect>> m_stacking;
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

void RepaintWatch::unmapping(const QRect& area, const std::function<void()>& unmap) {
  Filter& filter = *m_filter;
  if (!filter.m_damage) {
    unmap();
    return;
  }
  // While the server is held nobody else's requests run, so the window
  // manager's answer to the unmap is numbered after the release, and the
  // windows below hear of their exposures before any comes.
  xcb_grab_server(filter.m_connection);
  ++s_serverHeld;
  filter.hearExposures(area);
  unmap();
  --s_serverHeld;
  filter.m_unmapped = xcb_ungrab_server(filter.m_connection).sequence;
  xcb_flush(filter.m_connection);
}

void RepaintWatch::exposeAgain(const QRect& area) {
  Filter& filter = *m_filter;
  if (!filter.m_damage) return;
  xcb_grab_server(filter.m_connection);
  for (const auto& [window, inner] : filter.hearExposures(area)) {
    const QRect part = (inner & area).translated(-inner.topLeft());
    if (part.isEmpty()) continue;
    xcb_clear_area(filter.m_connection, 1, window, std::int16_t(part.x()), std::int16_t(part.y()),
                   std::uint16_t(part.width()), std::uint16_t(part.height()));
  }
  filter.m_unmapped = xcb_ungrab_server(filter.m_connection).sequence;
  xcb_flush(filter.m_connection);
}

bool RepaintWatch::holdsServer() {
  return s_serverHeld > 0;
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
  bool synced = false;
  for (;;) {
    bool covered = true;
    SteadyClock::time_point lastDrawing;
    for (const ShownFrame& frame : frames) {
      const QRect area = frame.area & clip;
      const std::uint32_t from = frame.reparented ? filter.m_unmapped : filter.m_created;
      QRegion missing = QRegion(area) - filter.hiddenAbove(area, frame.window, frames);
      for (const Filter::Drawing& drawing : filter.m_drawings) {
        if (drawing.exposure || !notBefore(drawing.sequence, from) ||
            !drawing.area.intersects(area))
          continue;
        missing -= drawing.area;
        lastDrawing = std::max(lastDrawing, drawing.time);
      }
      covered = covered && missing.isEmpty();
    }
    for (const QRect& went : lately) {
      const QRect area = went & clip;
      for (const Filter::Drawing& drawing : filter.m_drawings) {
        if (drawing.exposure || !notBefore(drawing.sequence, filter.m_created) ||
            !drawing.area.intersects(area))
          continue;
        lastDrawing = std::max(lastDrawing, drawing.time);
      }
    }
    if (covered && SteadyClock::now() - lastDrawing >= bounds.quiet) {
      // What the server filled in at the exposure is not yet the window's
      // picture: that waits for its owner's drawing, to the bound.
      bool background = false;
      for (const ShownFrame& frame : frames) {
        const std::uint32_t from = frame.reparented ? filter.m_unmapped : filter.m_created;
        background = background || filter.showsExposedBackground(frame.area & clip, from);
      }
      if (!background && synced) {
        result.settled = true;
        break;
      }
      if (!background) {
        // An exposure follows the fill it tells of, and may still be on its
        // way: what the server sent before this round trip is handled within
        // the next steps, and then looked at again.
        sync(filter.m_connection);
        synced = true;
        co_await sleepFor(2 * step, cancellation);
        continue;
      }
    }
    synced = false;
    if (SteadyClock::now() >= deadline) break;
    co_await sleepFor(step, cancellation);
  }
  result.redrawTook = since(gone);
  co_return result;
}

}  // namespace quillmark::x11
