#pragma once

// A text annotation's box and rotation on top of its layout: the split of a
// title banner into title and description, the banner or backdrop box, the
// word marks of the marker note, the padded box the canvas selects and hit
// tests, and the rotation about the centre of the laid-out text.

#include "app/model/Annotation.h"

#include <optional>
#include <vector>

class QPainterPath;

namespace quillmark {

struct AffineTransform;

namespace CompositionRenderer {

struct BannerParts {
  Annotation title;
  Annotation description;
};

struct MarkerNoteLayout {
  // Canvas coordinates, in reading order.
  std::vector<Rect> words;
  // Null when there are no words.
  Rect swoosh = Rect::null();
};

// The title and description parts of a title banner in canvas coordinates.
BannerParts bannerParts(const Annotation& annotation);

// The description's start y below the banner's top.
double bannerDescriptionOffset(const Annotation& annotation);

// The rect of the box drawn behind banner or backdrop text.
Rect bannerBoxRect(const Annotation& annotation);

MarkerNoteLayout markerNoteLayout(const Annotation& annotation);

// The unrotated padded box; scale is the display scale of the text insets
// (1 for image space).
Rect textBoxRect(const Annotation& annotation, double scale);

// The rotation by the resolved text rotation about the centre of the pivot, or
// of the laid-out text when none is given; the identity when there is no
// rotation or no pivot.
AffineTransform textRotationTransform(const Annotation& annotation,
                                      const std::optional<Rect>& pivot = std::nullopt);

// The rotated box grown by the outset; empty when there is no box.
QPainterPath textBoxPath(const Annotation& annotation, double scale, double outset);

// The bounding rect of the rotated box; null when there is no box.
Rect textBoxBounds(const Annotation& annotation, double scale);

}  // namespace CompositionRenderer
}  // namespace quillmark
