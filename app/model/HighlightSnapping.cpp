#include "app/model/HighlightSnapping.h"

#include "app/model/Annotation.h"
#include "app/model/CaptureSnapshot.h"
#include "app/model/UsableRect.h"

#include <algorithm>
#include <cmath>

namespace quillmark::HighlightSnapping {

namespace {

// The union of the words from first to last (inclusive) that are usable,
// padded for the highlight; null when none is.
Rect paddedUnion(const std::vector<Rect>& words, std::size_t first, std::size_t last) {
  Rect united = Rect::null();
  for (std::size_t i = first; i <= last && i < words.size(); ++i) {
    if (isUsableRect(words[i])) united = united.unionWith(words[i]);
  }
  if (united.isNull()) return united;
  const double height = united.height();
  return united.insetBy(-std::max(0.08 * height, 1.0), -std::max(0.12 * height, 1.0));
}

}  // namespace

std::vector<HighlightTextLine> visibleLines(std::span<const HighlightTextLine> lines,
                                            const CaptureSnapshot& snapshot) {
  const Size size = snapshot.imageSize();
  const double w = size.width;
  const double h = size.height;
  const double c = snapshot.composition.cropScale();
  const Point crop = snapshot.composition.effectiveCropOffset();
  const double sx = (crop.x - 1) * w * (c - 1) / 2;
  const double sy = (crop.y - 1) * h * (c - 1) / 2;

  std::vector<Rect> redactions;
  for (const Annotation& annotation : snapshot.annotations) {
    if (annotation.tool == Tool::redact) redactions.push_back(annotation.redactionRect());
  }
  const Rect image(0, 0, w, h);

  std::vector<HighlightTextLine> visible;
  for (const HighlightTextLine& line : lines) {
    HighlightTextLine kept;
    for (const Rect& unit : line.words) {
      if (unit.isNull()) continue;
      const Rect word(sx + c * unit.minX() * w, sy + c * unit.minY() * h, c * unit.width() * w,
                      c * unit.height() * h);
      if (!word.intersects(image)) continue;
      const bool redacted = std::any_of(redactions.begin(), redactions.end(),
                                        [&](const Rect& r) { return word.intersects(r); });
      if (!redacted) kept.words.push_back(word);
    }
    if (!kept.words.empty()) visible.push_back(std::move(kept));
  }
  return visible;
}

std::optional<WordPosition> nearestWord(Point point, std::span<const HighlightTextLine> lines) {
  if (!std::isfinite(point.x) || !std::isfinite(point.y)) return std::nullopt;
  std::optional<WordPosition> best;
  double bestDistance = 0;
  for (std::size_t l = 0; l < lines.size(); ++l) {
    const std::vector<Rect>& words = lines[l].words;
    for (std::size_t i = 0; i < words.size(); ++i) {
      const Rect& word = words[i];
      if (!isUsableRect(word)) continue;
      const double dx = std::max({word.minX() - point.x, point.x - word.maxX(), 0.0});
      const double dy = std::max({word.minY() - point.y, point.y - word.maxY(), 0.0});
      const double height = word.height();
      if (dx > std::max(0.75 * height, 3.0) || dy > std::max(0.65 * height, 3.0)) continue;
      const double d = std::hypot(dx, dy);
      if (!best || d < bestDistance) {
        best = WordPosition{l, i};
        bestDistance = d;
      }
    }
  }
  return best;
}

std::optional<std::vector<Rect>> highlightRects(std::span<const HighlightTextLine> lines,
                                                Point from, Point to, LineSpan span) {
  const std::optional<WordPosition> a = nearestWord(from, lines);
  const std::optional<WordPosition> b = nearestWord(to, lines);
  if (!a || !b) return std::nullopt;

  std::vector<Rect> rects;
  if (span == LineSpan::wholeLines) {
    const std::vector<Rect>& words = lines[a->line].words;
    const Rect whole = paddedUnion(words, 0, words.size() - 1);
    if (!whole.isNull()) rects.push_back(whole);
    if (rects.empty()) return std::nullopt;
    return rects;
  }

  const bool inOrder = a->line != b->line ? a->line < b->line : a->word <= b->word;
  const WordPosition first = inOrder ? *a : *b;
  const WordPosition last = inOrder ? *b : *a;
  const Rect columns = lines[first.line].bounds().unionWith(lines[last.line].bounds());
  for (std::size_t l = first.line; l <= last.line; ++l) {
    const HighlightTextLine& line = lines[l];
    const Rect bounds = line.bounds();
    if (bounds.isNull() || !(bounds.minX() <= columns.maxX() && bounds.maxX() >= columns.minX())) {
      continue;
    }
    if (line.words.empty()) continue;
    const std::size_t begin = l == first.line ? first.word : 0;
    const std::size_t end = l == last.line ? last.word : line.words.size() - 1;
    if (begin > end) continue;
    const Rect united = paddedUnion(line.words, begin, end);
    if (!united.isNull()) rects.push_back(united);
  }
  if (rects.empty()) return std::nullopt;
  return rects;
}

}  // namespace quillmark::HighlightSnapping
