#pragma once

// Points and regions as assistants send them, read, checked and converted to
// the annotation space. Two spaces exist: "source_normalized", fractions of
// the source image whatever the crop (the default, and the only space of
// regions), and "composition_pixels", pixels of the composed output image.
// Every failure is INVALID_ARGUMENT; nothing is partly converted.

#include "platform/geometry/Point.h"
#include "platform/geometry/Rect.h"
#include "platform/geometry/Size.h"
#include "shared/automation/AutomationValue.h"

#include <string_view>

namespace quillmark {
struct CaptureSnapshot;
struct Composition;
}  // namespace quillmark

namespace quillmark::AutomationGeometry {

inline constexpr std::string_view sourceNormalizedSpace = "source_normalized";
inline constexpr std::string_view compositionPixelsSpace = "composition_pixels";
inline constexpr std::string_view defaultCoordinateSpace = sourceNormalizedSpace;

// An [x, y] value in the named space (compared exactly) to annotation space.
// Source-normalized coordinates lie in -2...3 and go through imagePoint under
// the composition and imageSize; composition pixels lie in -65536...98304 and
// need the snapshot for its density and image origin (no crop mapping).
// "Points must be [x,y]." comes before the space is looked at; "Unknown
// coordinate space." for any other space and for composition pixels without
// a snapshot.
Point convertPoint(const AutomationValue& value, std::string_view space,
                   const Composition& composition, const CaptureSnapshot* snapshot, Size imageSize);

// An [x, y, width, height] value in source-normalized units, returned as read:
// x and y in 0...1, width and height in 0.000001...1, and the region within
// the source (a sum of up to 1.000001 is accepted).
Rect convertRegion(const AutomationValue& value);

}  // namespace quillmark::AutomationGeometry
