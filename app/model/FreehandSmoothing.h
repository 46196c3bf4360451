#pragma once

#include "app/model/FreehandEllipse.h"
#include "platform/geometry/Point.h"

#include <optional>
#include <vector>

namespace quillmark {

// The processed form of a freehand stroke: a cleaner polyline and, for a
// recognised closed round shape, the fitted ellipse.
struct FreehandProcessing {
  std::vector<Point> points;
  std::optional<FreehandEllipse> ellipse;
  bool operator==(const FreehandProcessing&) const = default;
};

// Pure, deterministic processing of freehand strokes. Recognised lines and
// ellipses replace the drawn stroke as far as the smoothing amount says.
namespace FreehandSmoothing {

// The version stored with processed strokes; a stroke of another version is
// processed again.
inline constexpr int currentVersion = 3;

// The whole processing of raw points with a smoothing amount in (0, 1].
FreehandProcessing process(const std::vector<Point>& points, double smoothing);

// Even resampling by arc length into at most maximumCount points (about one
// point per 2 units), keeping both ends.
std::vector<Point> resample(const std::vector<Point>& points, int maximumCount);

// Three passes of a moving average whose radius grows with the point count and
// the square of the amount; the ends stay.
std::vector<Point> smooth(const std::vector<Point>& points, double amount);

// Spreads the stroke over one full turn of the ellipse and pulls it toward the
// ellipse by the amount. The ellipse comes back with blend, start angle and
// direction, or none when the stroke sweeps no angle.
FreehandProcessing blendTowardEllipse(const std::vector<Point>& points,
                                      const FreehandEllipse& ellipse, double amount);

// Least squares through the normal equations, by Gauss-Jordan elimination with
// partial pivoting; none when the system is singular (a pivot not above 1e-9)
// or the rows are malformed.
std::optional<std::vector<double>> solveLeastSquares(const std::vector<std::vector<double>>& rows,
                                                     const std::vector<double>& targets);

}  // namespace FreehandSmoothing

}  // namespace quillmark
