#pragma once

#include "platform/geometry/Rect.h"

#include <vector>

namespace quillmark {

// One recognised line of text: its word boxes in reading order, in unit
// coordinates of the source image as recognised, in image points once made
// visible (HighlightSnapping::visibleLines).
struct HighlightTextLine {
  std::vector<Rect> words;

  bool operator==(const HighlightTextLine&) const = default;

  // The union of the words; null without words.
  Rect bounds() const;
};

}  // namespace quillmark
