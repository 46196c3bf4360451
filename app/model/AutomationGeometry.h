#pragma once

#include "platform/geometry/Point.h"
#include "platform/geometry/Size.h"
#include "shared/automation/AutomationValue.h"

namespace quillmark {
struct Composition;
}

namespace quillmark::AutomationGeometry {

// The crop mapping between the source image and the annotation space. Assistants
// name places as fractions of the source image ("source_normalized"), which a
// crop does not move; annotations live in points of the displayed image, which
// under a crop is the source magnified by Composition::cropScale about a centre
// that Composition::effectiveCropOffset pans. imageSize is the displayed image
// in points (pixels divided by density).

// The annotation-space point of a source-normalized point.
Point imagePoint(Point normalized, const Composition& composition, Size imageSize);
// The inverse of imagePoint. An axis whose image size is not a finite number
// above 0 has no source to measure against and reads 0.
Point normalizedPoint(Point point, const Composition& composition, Size imageSize);

// The point as assistants receive it: the array [x, y] of two numbers.
AutomationValue pointValue(Point point);

}  // namespace quillmark::AutomationGeometry
