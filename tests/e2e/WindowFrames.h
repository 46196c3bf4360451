#pragma once

// Windows' frames as the window manager and a test see them on the display:
// a client's place grown by the extents its window manager gives it.

#include <QMargins>
#include <QRect>
#include <QString>

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <optional>

namespace quillmark::test {

class WindowFrames {
 public:
  WindowFrames() : m_connection(xcb_connect(nullptr, nullptr)) {
    if (xcb_connection_has_error(m_connection)) return;
    m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        m_connection, xcb_intern_atom(m_connection, 0, 18, "_NET_FRAME_EXTENTS"), nullptr);
    if (atom) m_frameExtents = atom->atom;
    std::free(atom);
  }
  ~WindowFrames() { xcb_disconnect(m_connection); }
  WindowFrames(const WindowFrames&) = delete;
  WindowFrames& operator=(const WindowFrames&) = delete;

  // The window's frame on the screen; none before its window manager gives
  // its extents.
  std::optional<QRect> frameOf(const QString& window) const {
    const auto id = xcb_window_t(window.toULong());
    xcb_get_property_reply_t* extents = xcb_get_property_reply(
        m_connection,
        xcb_get_property(m_connection, 0, id, m_frameExtents, XCB_ATOM_CARDINAL, 0, 4), nullptr);
    std::optional<QRect> frame;
    if (extents && extents->format == 32 && xcb_get_property_value_length(extents) == 16) {
      const auto* sides = static_cast<const std::uint32_t*>(xcb_get_property_value(extents));
      const std::optional<QRect> client = clientOf(id);
      if (client)
        frame = client->marginsAdded(
            QMargins(int(sides[0]), int(sides[2]), int(sides[1]), int(sides[3])));
    }
    std::free(extents);
    return frame;
  }

  // The client's place on the screen.
  std::optional<QRect> clientOf(const QString& window) const {
    return clientOf(xcb_window_t(window.toULong()));
  }

 private:
  std::optional<QRect> clientOf(xcb_window_t id) const {
    xcb_get_geometry_reply_t* geometry =
        xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, id), nullptr);
    if (!geometry) return std::nullopt;
    const QSize size(geometry->width, geometry->height);
    std::free(geometry);
    xcb_translate_coordinates_reply_t* place = xcb_translate_coordinates_reply(
        m_connection, xcb_translate_coordinates(m_connection, id, m_root, 0, 0), nullptr);
    if (!place) return std::nullopt;
    const QPoint origin(place->dst_x, place->dst_y);
    std::free(place);
    return QRect(origin, size);
  }

  xcb_connection_t* m_connection;
  xcb_window_t m_root = 0;
  xcb_atom_t m_frameExtents = XCB_ATOM_NONE;
};

}  // namespace quillmark::test
