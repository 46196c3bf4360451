#pragma once

// Mouse entry and exit tracking of a control: an area with options that say
// when it is active. Entry and exit are delivered only while it is.

#include <QRectF>

#include <cstdint>
#include <optional>

class QWidget;

namespace quillmark {

struct TrackingArea {
  enum Option : std::uint32_t {
    mouseEnteredAndExited = 0x01,
    activeInKeyWindow = 0x20,
    activeInActiveApp = 0x40,
    activeAlways = 0x80,
    inVisibleRect = 0x200,
  };

  // Empty with inVisibleRect: the control's visible bounds.
  QRectF rect;
  std::uint32_t options = 0;

  bool operator==(const TrackingArea&) const = default;

  // Whether entry and exit over `owner` are delivered now.
  bool isActive(const QWidget& owner) const;
};

// Whether the mouse is inside a control as its tracking area reports it: an
// entry counts only while the area is active; the exit of a counted entry
// always counts, so every entry is paired.
class MouseTracking {
 public:
  // Whether this entry is to be delivered.
  bool enter(const std::optional<TrackingArea>& area, const QWidget& owner);
  // Whether this exit is to be delivered.
  bool exit();
  // The control went away under the mouse: no exit follows.
  void forget() { m_inside = false; }
  bool isInside() const { return m_inside; }

 private:
  bool m_inside = false;
};

}  // namespace quillmark
