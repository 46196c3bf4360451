#pragma once

#include "platform/coding/Uuid.h"

#include <QString>

#include <optional>

namespace quillmark {

class KeyedValue;
class ValueReader;

// The tag of an annotation that an assistant operation made.
struct AnnotationAutomation {
  // Annotations that belong together (a marked region's mark and its
  // pointers); an annotation added by an edit has a group of its own.
  Uuid groupID;
  // The target a pointer belongs to; absent on targets and on added annotations.
  std::optional<Uuid> targetID;
  // "annotation", "target" or "pointer".
  QString role;
  // The text label the assistant gave the target.
  std::optional<QString> label;

  bool operator==(const AnnotationAutomation&) const = default;

  // {"groupID", "targetID"?, "role", "label"?}. Throws EncodingError for text
  // that is not valid Unicode.
  KeyedValue encode() const;
  static AnnotationAutomation decode(const ValueReader& reader);
};

}  // namespace quillmark
