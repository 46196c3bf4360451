#pragma once

// The geometry of the selection overlay, free of widgets: the corner marks,
// the areas a selection change repaints and where the capsules go. All in the
// view's own points, origin bottom-left, y up.

#include "platform/geometry/Rect.h"
#include "platform/geometry/Size.h"

#include <optional>
#include <string>
#include <vector>

class QPainterPath;

namespace quillmark::SelectionGeometry {

// Width and height both above 0.
bool isNonEmpty(const Rect& selection);

struct CornerArms {
  double arm = 0;
  double radius = 0;
  bool operator==(const CornerArms&) const = default;
};
CornerArms cornerArms(const Rect& selection);

// The four corner marks, each two arms joined by a rounded corner, 3 points
// outside the selection; empty for an empty selection.
QPainterPath cornerPath(const Rect& selection);

// What a change from `before` to `after` repaints: their difference both ways
// and 16-point bands along both outlines, each within `bounds`.
std::vector<Rect> invalidationRects(const Rect& before, const Rect& after, const Rect& bounds);

// The parts of a outside b, as up to four bands within bounds.
std::vector<Rect> difference(const Rect& a, const Rect& b, const Rect& bounds);

// Above right-aligned, below centred, left, right of the selection.
std::vector<Point> capsuleCandidates(Size size, const Rect& selection);

// The first candidate that fits `area`, clamped into it, clear of the
// selection's 8-point margin and of `avoid`; nothing when none is.
std::optional<Rect> placeCapsule(Size size, const Rect& selection, const Rect& area,
                                 const std::vector<Point>& candidates,
                                 std::optional<Rect> avoid = std::nullopt);

// "600 × 400 px".
std::string pixelReadout(double width, double height);

}  // namespace quillmark::SelectionGeometry
