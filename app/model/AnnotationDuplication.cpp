#include "app/model/AnnotationDuplication.h"

#include "app/model/Annotation.h"

namespace quillmark::AnnotationDuplication {

namespace {

constexpr double offsetPixels = 20;

}  // namespace

Annotation duplicate(const Annotation& annotation, std::int64_t counterNumber, double density) {
  Annotation copy = annotation;
  copy.id = Uuid::random();
  copy.automation.reset();
  if (copy.tool == Tool::counter) copy.number = counterNumber;
  const double offset = offsetPixels / density;
  copy.start = {copy.start.x + offset, copy.start.y + offset};
  copy.end = {copy.end.x + offset, copy.end.y + offset};
  return copy;
}

}  // namespace quillmark::AnnotationDuplication
