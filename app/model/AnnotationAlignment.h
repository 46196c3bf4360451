#pragma once

// The nudge and guide lines that snap a dragged annotation to its neighbours:
// edges, centres and text baselines that come within a threshold line up.
// Works on plain rectangles and baselines in image coordinates; thresholds
// are in view points.

#include "platform/geometry/Point.h"
#include "platform/geometry/Rect.h"

#include <span>
#include <vector>

namespace quillmark {

struct Annotation;

namespace AnnotationAlignment {

enum class Axis : int {
  // A vertical line: it aligns x positions.
  vertical = 0,
  horizontal = 1,
};

enum class Kind : int {
  edge = 0,
  center = 1,
  baseline = 2,
};

// What one annotation offers to align with.
struct Target {
  Rect bounds = Rect::null();
  // y positions.
  std::vector<double> baselines;

  bool operator==(const Target&) const = default;

  // bounds are alignmentBounds; baselines those of the laid-out lines of an
  // unrotated text (a rotated text offers none).
  static Target of(const Annotation& annotation, double outset, double density);

  Target offsetBy(double dx, double dy) const;
};

struct Guide {
  Axis axis = Axis::vertical;
  Kind kind = Kind::edge;
  // The x of a vertical guide, the y of a horizontal one.
  double position = 0;
  // Where the line starts and ends along the other axis.
  double lower = 0;
  double upper = 0;

  bool operator==(const Guide&) const = default;
};

struct Result {
  // Added to the drag offset, in image points.
  Point offset;
  // At most one per axis, the vertical one first.
  std::vector<Guide> guides;

  bool operator==(const Result&) const = default;
};

// The visual bounds, except for text without a background box: the
// rectangle of its laid-out lines grown by the outset and turned with the
// text, so plain text aligns by its glyphs.
Rect alignmentBounds(const Annotation& annotation, double outset, double density);

// scale is view points per image point; threshold and reach are view points.
Result snap(const Target& moving, std::span<const Target> others, double scale, double threshold,
            double reach);

}  // namespace AnnotationAlignment
}  // namespace quillmark
