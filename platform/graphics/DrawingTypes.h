#pragma once

// The small vocabulary of drawing: fill rules, line ends and joins, blend
// modes, image interpolation. Raw values are those of Core Graphics, so stored
// or logged values read the same.

namespace quillmark {

enum class FillRule : int {
  winding = 0,
  evenOdd = 1,
};

enum class LineCap : int {
  butt = 0,
  round = 1,
  square = 2,
};

enum class LineJoin : int {
  miter = 0,
  round = 1,
  bevel = 2,
};

// What drawPath does with the current path.
enum class PathDrawingMode : int {
  fill = 0,
  evenOddFill = 1,
  stroke = 2,
  fillStroke = 3,
  evenOddFillStroke = 4,
};

// The sense of an arc in y-up space: counterclockwise is the sense of growing angles.
enum class ArcDirection : int {
  counterclockwise = 0,
  clockwise = 1,
};

// The separable and Porter-Duff modes. The non-separable modes (hue,
// saturation, color, luminosity) and plus-darker have no QPainter equal and
// nothing draws with them, so they are not offered.
enum class BlendMode : int {
  normal = 0,
  multiply = 1,
  screen = 2,
  overlay = 3,
  darken = 4,
  lighten = 5,
  colorDodge = 6,
  colorBurn = 7,
  softLight = 8,
  hardLight = 9,
  difference = 10,
  exclusion = 11,
  clear = 16,
  copy = 17,
  sourceIn = 18,
  sourceOut = 19,
  sourceAtop = 20,
  destinationOver = 21,
  destinationIn = 22,
  destinationOut = 23,
  destinationAtop = 24,
  exclusiveOr = 25,
  plusLighter = 27,
};

// Qt offers nearest-neighbour and bilinear sampling; medium and high also
// pre-reduce an image drawn at less than half its size with an area filter.
enum class InterpolationQuality : int {
  standard = 0,
  none = 1,
  low = 2,
  high = 3,
  medium = 4,
};

// Where a gradient paints beyond its ends (Core Graphics' drawing options).
enum class GradientExtension : unsigned {
  none = 0,
  beforeStart = 1,
  afterEnd = 2,
  both = 3,
};

constexpr GradientExtension operator|(GradientExtension left, GradientExtension right) {
  return static_cast<GradientExtension>(static_cast<unsigned>(left) | static_cast<unsigned>(right));
}

constexpr bool includes(GradientExtension set, GradientExtension member) {
  return (static_cast<unsigned>(set) & static_cast<unsigned>(member)) ==
         static_cast<unsigned>(member);
}

}  // namespace quillmark
