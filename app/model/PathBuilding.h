#pragma once

// Path pieces with Core Graphics semantics over QPainterPath: arcs in the
// path's own coordinates, and stroked outlines, so the outlines here match
// what a CG stroke of the same centre line covers.

#include "platform/graphics/DrawingTypes.h"

#include <vector>

class QPainterPath;
class QPointF;

namespace quillmark {

struct StrokeStyle {
  double width = 1;
  LineCap cap = LineCap::round;
  LineJoin join = LineJoin::round;
  // Core Graphics' ratio of the miter length to the line width.
  double miterLimit = 10;
  // Absolute on and off lengths, starting with an on length; empty is solid.
  std::vector<double> dashLengths;
  double dashPhase = 0;

  bool operator==(const StrokeStyle&) const = default;
};

// The outline a stroke of the centre line covers, to be filled with the
// non-zero winding rule. A width that is not a positive finite number gives an
// empty path; a dash pattern with a length that is not finite, is negative, or
// whose lengths are all 0 strokes solid.
QPainterPath strokedOutline(const QPainterPath& centreLine, const StrokeStyle& style);

// Adds a circular arc about the centre from startAngle to endAngle (radians,
// measured from the x axis towards the y axis of the path's coordinates),
// decreasing the angle when clockwise is set and increasing it otherwise, as
// Core Graphics' arc does; a line joins the current point to the arc's start.
// Nothing is added for a radius or an angle that is not finite.
void addArc(QPainterPath& path, const QPointF& centre, double radius, double startAngle,
            double endAngle, bool clockwise);

}  // namespace quillmark
