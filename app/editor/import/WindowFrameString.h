#pragma once

// The editor window's stored placement: "x y w h vx vy vw vh", the window's
// frame and the visible frame of its screen, in points with the origin at the
// bottom left, written as whole numbers.

#include "platform/geometry/Rect.h"

#include <QString>

#include <optional>

namespace quillmark {

struct WindowFrameString {
  Rect frame;
  Rect screenVisibleFrame;

  bool operator==(const WindowFrameString&) const = default;

  QString format() const;
  // Exactly eight finite numbers separated by white space, the four sizes
  // above 0; anything else (a stored value from elsewhere, a truncated or
  // hand-edited one) is none, and the caller keeps its frame.
  static std::optional<WindowFrameString> parse(const QString& text);
};

}  // namespace quillmark
