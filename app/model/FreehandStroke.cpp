#include "app/model/FreehandStroke.h"

#include <cmath>
#include <cstddef>

namespace quillmark::FreehandStroke {

void appendSample(std::vector<Point>& points, Point sample, double& samplingDistance) {
  if (points.size() >= std::size_t{maximumPointCount}) {
    std::size_t kept = 0;
    for (std::size_t index = 0; index < points.size(); index += 2) points[kept++] = points[index];
    points.resize(kept);
    samplingDistance *= 2;
  }
  points.push_back(sample);
}

Point axisLocked(Point offset) {
  if (std::abs(offset.y) <= std::abs(offset.x)) return Point{offset.x, 0};
  return Point{0, offset.y};
}

}  // namespace quillmark::FreehandStroke
