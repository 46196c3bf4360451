#pragma once

#include "platform/geometry/Size.h"

#include <vector>

namespace quillmark {
struct Annotation;
struct Composition;
}  // namespace quillmark

namespace quillmark::AnnotationAttachments {

// Assistant-made annotations (those with automation data) are tied to the
// image content they mark and to the annotation they point at, whoever edits
// the document. Both functions are pure and never fail; the result has the
// length and order of the list they are given. Annotations without automation
// data always come back unchanged.

// When the crop (amount or offset) differs between the two compositions, moves
// and scales every assistant-made annotation so that it stays on the same
// source content; any other change of the composition moves nothing.
// imageSize is the image in points (pixels divided by density).
std::vector<Annotation> remap(const std::vector<Annotation>& annotations,
                              const Composition& oldComposition, const Composition& newComposition,
                              Size imageSize);

// Keeps assistant arrows on their targets as the annotation list changes from
// `previous` to `current`: an untouched arrow's end follows its target's move
// or resize, an arrow edited apart from its target or whose target is gone
// loses its link.
std::vector<Annotation> reattach(const std::vector<Annotation>& previous,
                                 const std::vector<Annotation>& current);

}  // namespace quillmark::AnnotationAttachments
