#pragma once

// A vector path with Core Graphics semantics, as a plain value: the elements
// are kept as given, so paths compare, copy and cross threads freely. Qt's
// QPainterPath is made from it only where Qt draws or measures.

#include "platform/geometry/Point.h"
#include "platform/geometry/Rect.h"
#include "platform/graphics/DrawingTypes.h"

#include <optional>
#include <span>
#include <vector>

class QPainterPath;

namespace quillmark {

struct AffineTransform;

struct PathElement {
  enum class Kind : int {
    moveTo = 0,
    lineTo = 1,
    quadCurveTo = 2,
    curveTo = 3,
    closeSubpath = 4,
  };

  Kind kind = Kind::moveTo;
  // moveTo and lineTo use points[0]; quadCurveTo the control point and the
  // end; curveTo two control points and the end.
  Point points[3];

  bool operator==(const PathElement&) const = default;
};

class Path {
 public:
  Path() = default;

  static Path rect(const Rect& rect);
  static Path ellipse(const Rect& rect);
  static Path roundedRect(const Rect& rect, double cornerWidth, double cornerHeight);

  // A segment or curve without a current point starts a subpath at its first point
  // (Core Graphics refuses it; starting there keeps the rest of the drawing).
  void moveTo(Point point);
  void addLineTo(Point point);
  void addQuadCurveTo(Point control, Point end);
  void addCurveTo(Point control1, Point control2, Point end);
  void closeSubpath();

  // An arc of the circle about `center`, angles in radians from the x axis
  // towards the y axis. A line joins the current point to the arc's start;
  // without a current point the arc starts a subpath. A counterclockwise
  // sweep of 2π or more is a full circle, as is a clockwise one.
  void addArc(Point center, double radius, double startAngle, double endAngle,
              ArcDirection direction);
  // The arc of `radius` tangent to the lines from the current point to
  // `tangent1End` and from there to `tangent2End` (a line to `tangent1End`
  // when the three points are collinear or the radius is 0).
  void addArc(Point tangent1End, Point tangent2End, double radius);

  // Closed subpaths: a rectangle starts at its minimum corner and runs
  // counterclockwise in y-up space; an ellipse starts at (maxX, midY), counterclockwise.
  // Corner radii are clamped to half the width and height; a null rect adds nothing.
  void addRect(const Rect& rect);
  void addRects(std::span<const Rect> rects);
  void addRoundedRect(const Rect& rect, double cornerWidth, double cornerHeight);
  void addEllipse(const Rect& rect);
  void addLines(std::span<const Point> points);
  void addPath(const Path& path);
  void addPath(const Path& path, const AffineTransform& transform);

  bool isEmpty() const { return m_elements.empty(); }
  const std::vector<PathElement>& elements() const { return m_elements; }
  std::optional<Point> currentPoint() const;

  // Core Graphics' two boxes: the first includes the control points, the
  // second only the outline. Null for an empty path.
  Rect boundingBox() const;
  Rect boundingBoxOfPath() const;

  bool contains(Point point, FillRule rule = FillRule::winding) const;

  Path applying(const AffineTransform& transform) const;

  // The outline a stroke of these parameters paints, to be filled with the
  // winding rule. The miter limit is Core Graphics' ratio of miter length to
  // line width: a sharper join is bevelled.
  Path strokedOutline(double width, LineCap cap, LineJoin join, double miterLimit) const;
  // The dashes of the pattern as open subpaths (curves flattened to within
  // `tolerance`). Lengths alternate on and off from `phase` into the pattern;
  // a pattern with a negative, non-finite or all-zero length leaves the path as it is.
  Path dashed(double phase, std::span<const double> lengths, double tolerance = 0.01) const;

  bool operator==(const Path&) const = default;

 private:
  void ensureSubpath(Point point);
  void appendArcSegments(Point center, double radiusX, double radiusY, double startAngle,
                         double sweep);

  std::vector<PathElement> m_elements;
  // Where the current subpath began and where it stands, for closing and for
  // segments after a close.
  Point m_subpathStart;
  Point m_current;
  bool m_hasCurrentPoint = false;
};

QPainterPath toQt(const Path& path, FillRule rule = FillRule::winding);
Path fromQt(const QPainterPath& path);

}  // namespace quillmark
