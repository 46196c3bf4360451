/*
 * Works out the overlay's shapes and positions from rectangles alone, with no state kept between
 * calls. A selection change goes through invalidationRects(), which builds on difference().
 * Placing a capsule takes two steps: capsuleCandidates() lists positions in order of preference,
 * then placeCapsule() clamps them into the area and takes the first that is clear.
 */
#include "app/capture/SelectionGeometry.h"

#include "app/capture/AreaCaptureSnapshot.h"

#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace quillmark::SelectionGeometry {

namespace {
// The control-point offset of a quarter circle, per unit of radius.
constexpr double quarterCircle = 0.447715;

// Drops what is empty after clipping, so callers may pass bands of zero width or height untested.
void addIfVisible(std::vector<Rect>& rects, const Rect& rect, const Rect& bounds) {
  const Rect visible = rect.intersection(bounds);
  if (!visible.isEmpty()) rects.push_back(visible);
}
}  // namespace

bool isNonEmpty(const Rect& selection) {
  return !selection.isNull() && selection.width() > 0 && selection.height() > 0;
}

CornerArms cornerArms(const Rect& selection) {
  // A third of the shorter side, held between 4 and 21: 30 by 60 gives arm 10 and radius 4, 15 by
  // 60 gives arm 5 and radius 2.5. NaN takes the smallest marks.
  double arm = std::min(selection.width(), selection.height()) / 3;
  if (std::isnan(arm) || arm < 4) return {4, 2};
  if (arm >= 21) return {21, 4};
  return {arm, std::min(arm / 2, 4.0)};
}

QPainterPath cornerPath(const Rect& selection) {
  QPainterPath path;
  if (!isNonEmpty(selection)) return path;
  const auto [arm, radius] = cornerArms(selection);
  const Rect box = selection.insetBy(-3, -3);
  const double left = box.minX(), right = box.maxX(), bottom = box.minY(), top = box.maxY();
  // Measured from the sharp corner, not from the arc's ends: radius 4 puts each control point
  // about 1.79 from it.
  const double k = radius * quarterCircle;
  // x runs inwards from `x` by `dx` (+1 or -1), y from `y` by `dy`.
  auto corner = [&](double x, double y, double dx, double dy) {
    path.moveTo(x + dx * arm, y);
    path.lineTo(x + dx * radius, y);
    path.cubicTo(x + dx * k, y, x, y + dy * k, x, y + dy * radius);
    path.lineTo(x, y + dy * arm);
  };
  corner(left, bottom, 1, 1);
  corner(left, top, 1, -1);
  corner(right, bottom, -1, 1);
  corner(right, top, -1, -1);
  return path;
}

std::vector<Rect> difference(const Rect& a, const Rect& b, const Rect& bounds) {
  std::vector<Rect> rects;
  if (!isNonEmpty(a)) return rects;
  const Rect v = a.intersection(b);
  if (v.isEmpty()) {
    addIfVisible(rects, a, bounds);
    return rects;
  }
  // The lower and upper bands span a's full width, the side bands just the overlap's height, so no
  // two bands overlap. A 2 by 2 hole at (4, 4) in a 10 by 10 square at the origin leaves 40 + 40 +
  // 8 + 8 = 96.
  addIfVisible(rects, Rect(a.minX(), a.minY(), a.width(), std::max(0.0, v.minY() - a.minY())),
               bounds);
  addIfVisible(rects, Rect(a.minX(), v.maxY(), a.width(), std::max(0.0, a.maxY() - v.maxY())),
               bounds);
  addIfVisible(rects, Rect(a.minX(), v.minY(), std::max(0.0, v.minX() - a.minX()), v.height()),
               bounds);
  addIfVisible(rects, Rect(v.maxX(), v.minY(), std::max(0.0, a.maxX() - v.maxX()), v.height()),
               bounds);
  return rects;
}

std::vector<Rect> invalidationRects(const Rect& before, const Rect& after, const Rect& bounds) {
  std::vector<Rect> rects = difference(before, after, bounds);
  for (const Rect& rect : difference(after, before, bounds)) rects.push_back(rect);
  for (const Rect& s : {before, after}) {
    if (!isNonEmpty(s)) continue;
    // Reaches 8 points to either side of the edge, which takes in the corner marks outside the
    // selection that difference() leaves out.
    addIfVisible(rects, Rect(s.minX() - 8, s.minY() - 8, s.width() + 16, 16), bounds);
    addIfVisible(rects, Rect(s.minX() - 8, s.maxY() - 8, s.width() + 16, 16), bounds);
    addIfVisible(rects, Rect(s.minX() - 8, s.minY() - 8, 16, s.height() + 16), bounds);
    addIfVisible(rects, Rect(s.maxX() - 8, s.minY() - 8, 16, s.height() + 16), bounds);
  }
  return rects;
}

std::vector<Point> capsuleCandidates(Size size, const Rect& s) {
  const double w = size.width, h = size.height;
  return {{s.maxX() - w + 3, s.maxY() + 14},
          {s.midX() - w / 2, s.minY() - h - 26},
          {s.minX() - w - 14, s.midY() - h / 2},
          {s.maxX() + 14, s.midY() - h / 2}};
}

std::optional<Rect> placeCapsule(Size size, const Rect& selection, const Rect& area,
                                 const std::vector<Point>& candidates, std::optional<Rect> avoid) {
  const double w = size.width, h = size.height;
  // The negated comparisons refuse NaN as well; the clamp below relies on the area being large
  // enough.
  if (!(w <= area.width()) || !(h <= area.height())) return std::nullopt;
  const bool hasSelection = isNonEmpty(selection);
  for (const Point& candidate : candidates) {
    const double x = std::max(area.minX(), std::min(candidate.x, area.maxX() - w));
    const double y = std::max(area.minY(), std::min(candidate.y, area.maxY() - h));
    const Rect placed(x, y, w, h);
    // Tested after clamping, which can push a candidate back over the selection.
    if (hasSelection && sharesArea(placed, selection.insetBy(-8, -8))) continue;
    if (avoid && sharesArea(placed, avoid->insetBy(-8, -8))) continue;
    return placed;
  }
  return std::nullopt;
}

std::string pixelReadout(double width, double height) {
  // The cast drops fractions, so 599.9 reads 599; NaN and infinity read 0.
  auto whole = [](double value) {
    return std::to_string(static_cast<long long>(std::isfinite(value) ? value : 0));
  };
  return whole(width) + " \u00D7 " + whole(height) + " px";
}

}  // namespace quillmark::SelectionGeometry
