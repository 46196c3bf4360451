#pragma once

// Fitting a highlight to recognised text: the lines as they appear in the
// displayed image, the word under a point, and the highlight rectangles
// between the two ends of a drag.

#include "app/model/HighlightTextLine.h"
#include "platform/geometry/Point.h"

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace quillmark {

struct CaptureSnapshot;

namespace HighlightSnapping {

struct WordPosition {
  std::size_t line = 0;
  std::size_t word = 0;

  bool operator==(const WordPosition&) const = default;
};

// Recognised lines in image points of the snapshot's displayed (cropped)
// image, without the words outside the image or under a redaction; lines left
// without words are dropped.
std::vector<HighlightTextLine> visibleLines(std::span<const HighlightTextLine> lines,
                                            const CaptureSnapshot& snapshot);

// The word nearest to the point among those close enough to it.
std::optional<WordPosition> nearestWord(Point point, std::span<const HighlightTextLine> lines);

enum class LineSpan : int {
  words = 0,
  // The whole line of the first point.
  wholeLines = 1,
};

// One padded rectangle per line between the words under the two points, in
// reading order whichever way the drag went; nothing when either point finds
// no word.
std::optional<std::vector<Rect>> highlightRects(std::span<const HighlightTextLine> lines,
                                                Point from, Point to, LineSpan span);

}  // namespace HighlightSnapping
}  // namespace quillmark
