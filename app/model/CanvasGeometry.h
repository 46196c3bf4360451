#pragma once

#include "platform/geometry/Point.h"
#include "platform/geometry/Rect.h"
#include "platform/geometry/Size.h"

class QPainter;

namespace quillmark {

struct AffineTransform;

// How content (the composed canvas) is fitted into a view: the view position
// of the content's (0, 0) and the view points per content point. The inset or
// offset the conversions take is the image's position on the content, so that
// passing it converts between view and image coordinates.
struct CanvasGeometry {
  Size size;
  double scale = 1;
  Point origin;

  bool operator==(const CanvasGeometry&) const = default;

  // Fits content of imageSize into the view bounds (only their size counts)
  // less the margin on every side, centred. There is no upper bound on the
  // scale, so small content is magnified; it never falls below 0.01.
  static CanvasGeometry fitting(Size imageSize, const Rect& viewBounds, double margin);

  Point imagePoint(Point fromView, double inset) const;
  Point imagePoint(Point fromView, Point offset) const;
  Rect viewRect(const Rect& fromImage, double inset) const;
  Rect viewRect(const Rect& fromImage, Point offset) const;

  // Translation by origin, then scaling by scale.
  AffineTransform transform() const;
  void apply(QPainter& painter) const;
};

}  // namespace quillmark
