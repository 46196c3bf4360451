#pragma once

#include <cstdint>

namespace quillmark {
struct Annotation;
}

// How a copy of an annotation is made, for the canvas's duplicate command and
// for the assistants' duplicates. Pure; safe on any thread.
namespace quillmark::AnnotationDuplication {

// A copy with a new random identifier and no assistant data, moved 20 image
// pixels right and down (20 / density points); a counter takes counterNumber,
// every other tool keeps its number. Everything else is copied unchanged.
Annotation duplicate(const Annotation& annotation, std::int64_t counterNumber, double density);

}  // namespace quillmark::AnnotationDuplication
