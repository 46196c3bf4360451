#pragma once

namespace quillmark {

struct AffineTransform;

struct Size {
  double width = 0;
  double height = 0;

  bool operator==(const Size&) const = default;

  // A size is a vector: the translation does not apply, and the result may be negative.
  Size applying(const AffineTransform& transform) const;
};

}  // namespace quillmark
