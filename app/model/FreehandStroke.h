#pragma once

#include "platform/geometry/Point.h"

#include <vector>

namespace quillmark::FreehandStroke {

// The most points a freehand stroke stores.
inline constexpr int maximumPointCount = 4096;

// Records a sample while a stroke is drawn. A stroke that already holds the
// maximum first keeps only the points at even positions and doubles the
// sampling distance, so a long stroke keeps its whole course at a coarser step.
void appendSample(std::vector<Point>& points, Point sample, double& samplingDistance);

// The offset locked to its dominant axis; a tie keeps the horizontal part.
Point axisLocked(Point offset);

}  // namespace quillmark::FreehandStroke
