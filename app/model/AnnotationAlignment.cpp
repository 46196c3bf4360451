#include "app/model/AnnotationAlignment.h"

#include "app/model/Annotation.h"
#include "app/model/AnnotationInteraction.h"
#include "app/model/TextBoxes.h"
#include "app/model/TextLayout.h"
#include "platform/geometry/AffineTransform.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace quillmark::AnnotationAlignment {

namespace {

constexpr int baselinePair = -1;

struct Candidate {
  double offset = 0;
  Kind kind = Kind::edge;
  double position = 0;
  Rect neighbour;
  double gap = 0;
  int pair = 0;
};

bool isUsable(const Rect& rect) {
  return !isDegenerateRect(rect) && std::isfinite(rect.width()) && std::isfinite(rect.height());
}

// minX, midX, maxX (or the y lines) of a rectangle.
std::array<double, 3> lines(const Rect& rect, Axis axis) {
  if (axis == Axis::vertical) return {rect.minX(), rect.midX(), rect.maxX()};
  return {rect.minY(), rect.midY(), rect.maxY()};
}

// Pairs 0 to 4 as indices into lines(): (min, min), (max, max), (mid, mid),
// (min, max), (max, min).
constexpr std::array<std::array<int, 2>, 5> pairs{{{0, 0}, {2, 2}, {1, 1}, {0, 2}, {2, 0}}};

// Whether an offset, gap and pair would replace the current candidate; a
// baseline (pair -1) also wins the final tie against anything but a baseline.
bool replaces(const std::optional<Candidate>& current, double offset, double gap, int pair) {
  if (!current) return true;
  const double magnitude = std::abs(offset);
  const double currentMagnitude = std::abs(current->offset);
  if (magnitude != currentMagnitude) return magnitude < currentMagnitude;
  if (gap != current->gap) return gap < current->gap;
  if (pair == baselinePair) return current->pair != baselinePair;
  return pair < current->pair;
}

}  // namespace

Rect alignmentBounds(const Annotation& annotation, double outset, double density) {
  if (annotation.tool != Tool::text || annotation.hasTextBackground()) {
    return AnnotationInteraction::visualBounds(annotation, outset, density);
  }
  const Rect layout = CompositionRenderer::textLayoutRect(annotation);
  if (layout.isNull()) return layout;
  const double by = std::isfinite(outset) ? outset : 0;
  const Rect outlined = layout.insetBy(-by, -by);
  if (outlined.isNull()) return outlined;
  return outlined.applying(CompositionRenderer::textRotationTransform(annotation, layout));
}

Target Target::of(const Annotation& annotation, double outset, double density) {
  Target target;
  target.bounds = alignmentBounds(annotation, outset, density);
  if (annotation.tool == Tool::text && annotation.resolvedTextRotation() == 0) {
    target.baselines = CompositionRenderer::textLineRects(annotation);
  }
  return target;
}

Target Target::offsetBy(double dx, double dy) const {
  Target moved;
  moved.bounds = bounds.offsetBy(dx, dy);
  moved.baselines.reserve(baselines.size());
  for (double baseline : baselines) moved.baselines.push_back(baseline + dy);
  return moved;
}

Result snap(const Target& moving, std::span<const Target> others, double scale, double threshold,
            double reach) {
  const Rect& m = moving.bounds;
  if (!isUsable(m) || !std::isfinite(scale) || !(scale > 0)) return {};

  std::optional<Candidate> x;
  std::optional<Candidate> y;
  for (const Target& other : others) {
    const Rect& n = other.bounds;
    if (!isUsable(n)) continue;
    const double gx = std::max({n.minX() - m.maxX(), m.minX() - n.maxX(), 0.0});
    const double gy = std::max({n.minY() - m.maxY(), m.minY() - n.maxY(), 0.0});
    const double gap = std::hypot(gx, gy);
    if (!(reach >= gap * scale)) continue;

    for (const Axis axis : {Axis::vertical, Axis::horizontal}) {
      std::optional<Candidate>& slot = axis == Axis::vertical ? x : y;
      const std::array<double, 3> mine = lines(m, axis);
      const std::array<double, 3> theirs = lines(n, axis);
      for (int pair = 0; pair < static_cast<int>(pairs.size()); ++pair) {
        const double position = theirs[pairs[pair][1]];
        const double offset = position - mine[pairs[pair][0]];
        if (!(threshold >= std::abs(offset) * scale)) continue;
        if (!replaces(slot, offset, gap, pair)) continue;
        slot = Candidate{offset, pair == 2 ? Kind::center : Kind::edge, position, n, gap, pair};
      }
    }
    for (double mine : moving.baselines) {
      for (double theirs : other.baselines) {
        const double offset = theirs - mine;
        if (!(threshold >= std::abs(offset) * scale)) continue;
        if (!replaces(y, offset, gap, baselinePair)) continue;
        y = Candidate{offset, Kind::baseline, theirs, n, gap, baselinePair};
      }
    }
  }

  Result result;
  result.offset = {x ? x->offset : 0, y ? y->offset : 0};
  const Rect r = m.offsetBy(result.offset.x, result.offset.y);
  const double extension = 8 / scale;
  if (x) {
    result.guides.push_back({Axis::vertical, x->kind, x->position,
                             std::min(r.minY(), x->neighbour.minY()) - extension,
                             std::max(r.maxY(), x->neighbour.maxY()) + extension});
  }
  if (y) {
    result.guides.push_back({Axis::horizontal, y->kind, y->position,
                             std::min(r.minX(), y->neighbour.minX()) - extension,
                             std::max(r.maxX(), y->neighbour.maxX()) + extension});
  }
  return result;
}

}  // namespace quillmark::AnnotationAlignment
