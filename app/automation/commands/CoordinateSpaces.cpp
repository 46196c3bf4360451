/*
 * Reads coordinate arrays, checks their shape and ranges, and turns points into annotation
 * coordinates. convertPoint picks the range and the arithmetic by the name of the space:
 * imagePoint for fractions of the source, the snapshot's density and origin for output pixels.
 * convertRegion only checks that a rectangle fits its source image. Neither keeps state between
 * calls.
 */
#include "app/automation/commands/CoordinateSpaces.h"

#include "app/automation/commands/SettingValues.h"
#include "app/model/AutomationGeometry.h"
#include "app/model/CaptureSnapshot.h"
#include "app/model/Composition.h"
#include "shared/automation/AutomationFailure.h"

namespace quillmark::AutomationGeometry {

namespace {

constexpr AutomationArgumentRange normalizedCoordinates{-2, 3};
constexpr AutomationArgumentRange pixelCoordinates{-65536, 98304};
constexpr AutomationArgumentRange regionOrigin{0, 1};
// The lower bound lies above zero, so a region without width or height is refused.
constexpr AutomationArgumentRange regionExtent{0.000001, 1};
// Rounding in the assistant's arithmetic may carry an edge a hair past 1.
constexpr double regionEdgeTolerance = 1.000001;

}  // namespace

Point convertPoint(const AutomationValue& value, std::string_view space,
                   const Composition& composition, const CaptureSnapshot* snapshot,
                   Size imageSize) {
  const AutomationValue::Array* coordinates = value.array();
  if (!coordinates || coordinates->size() != 2)
    throw AutomationFailure::invalid("Points must be [x,y].");
  if (space == sourceNormalizedSpace) {
    const double x = AutomationCatalog::number((*coordinates)[0], normalizedCoordinates);
    const double y = AutomationCatalog::number((*coordinates)[1], normalizedCoordinates);
    return imagePoint(Point{x, y}, composition, imageSize);
  }
  if (space == compositionPixelsSpace && snapshot) {
    const double x = AutomationCatalog::number((*coordinates)[0], pixelCoordinates);
    const double y = AutomationCatalog::number((*coordinates)[1], pixelCoordinates);
    const double density = snapshot->density;
    const Point origin = snapshot->imageOrigin();
    // The division comes first, so the origin is in units already divided by the density. At
    // density 2 with origin (10,10), pixel (100,60) becomes (40,20).
    return Point{x / density - origin.x, y / density - origin.y};
  }
  throw AutomationFailure::invalid("Unknown coordinate space.");
}

Rect convertRegion(const AutomationValue& value) {
  const AutomationValue::Array* members = value.array();
  if (!members || members->size() != 4)
    throw AutomationFailure::invalid("Regions must be [x,y,width,height].");
  const double x = AutomationCatalog::number((*members)[0], regionOrigin);
  const double y = AutomationCatalog::number((*members)[1], regionOrigin);
  const double width = AutomationCatalog::number((*members)[2], regionExtent);
  const double height = AutomationCatalog::number((*members)[3], regionExtent);
  // Values can pass their own ranges and still overrun the image together: x 0.6 with width 0.5
  // reaches 1.1 and is refused.
  if (x + width > regionEdgeTolerance || y + height > regionEdgeTolerance)
    throw AutomationFailure::invalid("The region extends outside its source image.");
  return Rect(x, y, width, height);
}

}  // namespace quillmark::AutomationGeometry
