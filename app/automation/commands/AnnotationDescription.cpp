/*
 * Builds the object an assistant reads for one annotation. The members that every tool shares are
 * written first, a switch on the tool then adds geometry or a box height, and the automation tag
 * comes last. Every point goes through the snapshot's composition and image size, so all
 * coordinates in the result are in the one space named by its "coordinate_space".
 */
#include "app/automation/commands/AnnotationDescription.h"

#include "app/automation/commands/AnnotationSettings.h"
#include "app/automation/commands/CoordinateSpaces.h"
#include "app/automation/commands/StyleIdentifiers.h"
#include "app/model/AutomationGeometry.h"
#include "app/model/CaptureSnapshot.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace quillmark::AutomationCommands {

AutomationValue describe(const Annotation& annotation, const CaptureSnapshot& snapshot) {
  const Composition& composition = snapshot.composition;
  const Size imageSize = snapshot.imageSize();
  // Kept apart from pointValue because the highlight case needs plain numbers to subtract before
  // anything becomes a value.
  const auto normalized = [&](Point point) {
    return AutomationGeometry::normalizedPoint(point, composition, imageSize);
  };
  const auto pointValue = [&](Point point) {
    return AutomationGeometry::pointValue(normalized(point));
  };

  AutomationValue::Object description{
      {"id", annotation.id.string()},
      {"tool", AutomationCatalog::styleID(annotation.tool)},
      {"start", pointValue(annotation.start)},
      {"end", pointValue(annotation.end)},
      {"text", annotation.text.toStdString()},
      {"title", annotation.bannerTitle.value_or(QString()).toStdString()},
      {"number", annotation.number},
      {"settings", AutomationCatalog::settings(annotation)},
      {"effective_settings",
       AutomationCatalog::settings(snapshot.normalizedAnnotation(annotation))},
      {"coordinate_space", AutomationGeometry::sourceNormalizedSpace},
  };

  switch (annotation.tool) {
    case Tool::text: {
      // A height that is no finite number could not be written as JSON.
      const std::optional<double>& height = annotation.textBoxHeight;
      // A text without a fixed height also reads as null, and an update that sends null back
      // clears the fixed height again.
      description.emplace("text_box_height", height && std::isfinite(*height)
                                                 ? AutomationValue(*height)
                                                 : AutomationValue(nullptr));
      break;
    }
    case Tool::freehand: {
      // A stroke without stored points falls back to the points it is drawn with, so "points" is
      // present for every freehand annotation.
      const std::vector<Point> points = annotation.freehandPoints
                                            ? *annotation.freehandPoints
                                            : annotation.renderedFreehandPoints();
      AutomationValue::Array values;
      values.reserve(points.size());
      // Stroke points are kept relative to start.
      for (Point point : points)
        values.push_back(
            pointValue(Point{annotation.start.x + point.x, annotation.start.y + point.y}));
      description.emplace("points", std::move(values));
      break;
    }
    case Tool::highlight: {
      AutomationValue::Array regions;
      for (const Rect& rect : annotation.highlightRectsInImage()) {
        // Both corners are normalized and the size is taken from their difference, which keeps
        // width and height in the same space as the origin. Corners at (0.2, 0.3) and (0.5, 0.4)
        // give the region 0.2, 0.3, 0.3, 0.1.
        const Point topLeft = normalized(Point{rect.minX(), rect.minY()});
        const Point bottomRight = normalized(Point{rect.maxX(), rect.maxY()});
        AutomationValue::Array region;
        region.reserve(4);
        for (const double value :
             {topLeft.x, topLeft.y, bottomRight.x - topLeft.x, bottomRight.y - topLeft.y})
          region.emplace_back(value);
        regions.emplace_back(std::move(region));
      }
      description.emplace("regions", std::move(regions));
      break;
    }
    default:
      break;
  }

  if (const std::optional<AnnotationAutomation>& tag = annotation.automation) {
    description.emplace("group_id", tag->groupID.string());
    description.emplace("target_role", tag->role.toStdString());
    if (tag->targetID) description.emplace("target_id", tag->targetID->string());
    if (tag->label) description.emplace("target_label", tag->label->toStdString());
  }
  return description;
}

}  // namespace quillmark::AutomationCommands
