#include "app/model/AnnotationAttachments.h"

#include "app/model/Annotation.h"
#include "app/model/AutomationGeometry.h"
#include "app/model/Composition.h"

#include <cmath>
#include <unordered_map>

namespace quillmark::AnnotationAttachments {
namespace {

bool isPositiveFinite(double value) {
  return std::isfinite(value) && value > 0;
}

Point scaled(Point point, double ratio) {
  return Point{point.x * ratio, point.y * ratio};
}

Point sum(Point point, Point delta) {
  return Point{point.x + delta.x, point.y + delta.y};
}

// The first occurrence of each identifier.
std::unordered_map<Uuid, const Annotation*> indexById(const std::vector<Annotation>& annotations) {
  std::unordered_map<Uuid, const Annotation*> index;
  index.reserve(annotations.size());
  for (const Annotation& annotation : annotations) index.try_emplace(annotation.id, &annotation);
  return index;
}

const Annotation* find(const std::unordered_map<Uuid, const Annotation*>& index, const Uuid& id) {
  const auto found = index.find(id);
  return found == index.end() ? nullptr : found->second;
}

Annotation unlinked(Annotation arrow) {
  arrow.automation->targetID.reset();
  return arrow;
}

}  // namespace

std::vector<Annotation> remap(const std::vector<Annotation>& annotations,
                              const Composition& oldComposition, const Composition& newComposition,
                              Size imageSize) {
  if (oldComposition.effectiveCrop() == newComposition.effectiveCrop() &&
      oldComposition.effectiveCropOffset() == newComposition.effectiveCropOffset()) {
    return annotations;
  }
  // Without an extent there is no source content to stay on, and mapping
  // through it would collapse every annotation onto one point.
  if (!isPositiveFinite(imageSize.width) || !isPositiveFinite(imageSize.height)) {
    return annotations;
  }
  const double ratio = newComposition.cropScale() / oldComposition.cropScale();
  const auto move = [&](Point point) {
    return AutomationGeometry::imagePoint(
        AutomationGeometry::normalizedPoint(point, oldComposition, imageSize), newComposition,
        imageSize);
  };

  std::vector<Annotation> result = annotations;
  for (Annotation& annotation : result) {
    if (!annotation.automation) continue;
    annotation.start = move(annotation.start);
    annotation.end = move(annotation.end);
    if (annotation.tool == Tool::freehand) {
      // Stroke points and the ellipse are relative to start: only their scale changes.
      for (auto* points : {&annotation.freehandPoints, &annotation.freehandProcessedPoints}) {
        if (!*points) continue;
        for (Point& point : **points) point = scaled(point, ratio);
      }
      if (annotation.freehandEllipse) {
        FreehandEllipse& ellipse = *annotation.freehandEllipse;
        ellipse.center = scaled(ellipse.center, ratio);
        ellipse.radius = Size{ellipse.radius.width * ratio, ellipse.radius.height * ratio};
      }
    }
    if (annotation.originalShapeSize) *annotation.originalShapeSize *= ratio;
  }
  return result;
}

std::vector<Annotation> reattach(const std::vector<Annotation>& previous,
                                 const std::vector<Annotation>& current) {
  const auto previousById = indexById(previous);
  const auto currentById = indexById(current);

  std::vector<Annotation> result;
  result.reserve(current.size());
  for (const Annotation& arrow : current) {
    if (arrow.tool != Tool::arrow || !arrow.automation || !arrow.automation->targetID) {
      result.push_back(arrow);
      continue;
    }
    const Annotation* oldArrow = find(previousById, arrow.id);
    if (!oldArrow) {
      result.push_back(arrow);
      continue;
    }
    const Uuid& targetId = *arrow.automation->targetID;
    const Annotation* oldTarget = find(previousById, targetId);
    const Annotation* newTarget = find(currentById, targetId);
    if (!oldTarget || !newTarget) {
      result.push_back(unlinked(arrow));
      continue;
    }

    if (arrow.start == oldArrow->start && arrow.end == oldArrow->end) {
      const Rect before = oldTarget->bounds();
      const Rect after = newTarget->bounds();
      if (before == after || !(before.width() > 0) || !(before.height() > 0)) {
        result.push_back(arrow);
        continue;
      }
      const Point end{
          after.minX() + (oldArrow->end.x - before.minX()) / before.width() * after.width(),
          after.minY() + (oldArrow->end.y - before.minY()) / before.height() * after.height()};
      Annotation followed = arrow;
      // A target with unusable bounds must not carry the arrow off to infinity.
      if (std::isfinite(end.x) && std::isfinite(end.y)) followed.end = end;
      result.push_back(std::move(followed));
      continue;
    }

    // The arrow was edited: the link survives only when arrow and target moved
    // together by one translation and the target kept its size.
    const Point delta{newTarget->start.x - oldTarget->start.x,
                      newTarget->start.y - oldTarget->start.y};
    const bool movedTogether = arrow.start == sum(oldArrow->start, delta) &&
                               newTarget->end == sum(oldTarget->end, delta) &&
                               arrow.end == sum(oldArrow->end, delta);
    result.push_back(movedTogether ? arrow : unlinked(arrow));
  }
  return result;
}

}  // namespace quillmark::AnnotationAttachments
