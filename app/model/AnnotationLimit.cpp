#include "app/model/AnnotationLimit.h"

#include "platform/coding/KeyedReader.h"

#include <string>

namespace quillmark::AnnotationLimit {

void requireStorable(std::size_t count) {
  if (count > maximumAnnotations)
    throw EncodingError(std::to_string(count) + " annotations, more than " +
                        std::to_string(maximumAnnotations));
}

}  // namespace quillmark::AnnotationLimit
