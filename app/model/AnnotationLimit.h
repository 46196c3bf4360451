#pragma once

#include <cstddef>

namespace quillmark::AnnotationLimit {

// The most annotations one list of a document holds (the shown page's, a kept
// page's, a state of its history): the editor's pointer work and redraws stay
// quick up to this many, and the stored form writes and reads no more. Every
// addition past it is refused, so every state a history keeps is within it.
inline constexpr std::size_t maximumAnnotations = 20'000;

// Throws EncodingError for a list of more than maximumAnnotations, which the
// reader would refuse: such a list is never written.
void requireStorable(std::size_t count);

}  // namespace quillmark::AnnotationLimit
