#include "app/model/Annotation.h"
#include "app/model/CaptureSnapshot.h"
#include "app/model/HighlightSnapping.h"

#include <QImage>

#include <gtest/gtest.h>

#include <vector>

namespace quillmark {
namespace {

using HighlightSnapping::LineSpan;
using HighlightSnapping::WordPosition;

CaptureSnapshot snapshotOf(int width, int height, Composition composition = {},
                           std::vector<Annotation> annotations = {}) {
  QImage image(width, height, QImage::Format_Mono);
  image.fill(0);
  return CaptureSnapshot{
      Uuid::random(),         1,    ImageRef::make(std::move(image)), 1, std::move(annotations),
      std::move(composition), false};
}

// Words 40 wide and 10 high, 10 apart, starting at x; one line per y.
HighlightTextLine lineOf(double x, double y, int count) {
  HighlightTextLine line;
  for (int i = 0; i < count; ++i) line.words.push_back(Rect(x + 50 * i, y, 40, 10));
  return line;
}

Rect padded(const Rect& rect) {
  const double h = rect.height();
  return rect.insetBy(-std::max(0.08 * h, 1.0), -std::max(0.12 * h, 1.0));
}

TEST(HighlightSnappingTest, NearestWordWithinItsReach) {
  const std::vector<HighlightTextLine> lines = {lineOf(0, 0, 3), lineOf(0, 30, 3)};
  struct Row {
    const char* label;
    Point point;
    std::optional<WordPosition> expected;
  };
  const Row rows[] = {
      {"inside", {60, 5}, WordPosition{0, 1}},
      {"7 to the right of the last word", {147, 5}, WordPosition{0, 2}},
      {"8 to the right", {148, 5}, std::nullopt},
      {"above the second line within 6.5", {10, 24}, WordPosition{1, 0}},
      {"halfway between the lines", {10, 20}, std::nullopt},
      {"gap between words goes to the nearer", {97, 5}, WordPosition{0, 2}},
      {"gap midpoint goes to the earlier", {45, 5}, WordPosition{0, 0}},
      {"empty space", {500, 500}, std::nullopt},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(HighlightSnapping::nearestWord(row.point, lines), row.expected) << row.label;
  }
  // A word 2 high is found from 3 points away, the floor of the reach.
  const std::vector<HighlightTextLine> small = {{{Rect(0, 0, 10, 2)}}};
  EXPECT_EQ(HighlightSnapping::nearestWord({13, 1}, small), (WordPosition{0, 0}));
  EXPECT_EQ(HighlightSnapping::nearestWord({13.5, 1}, small), std::nullopt);
  // Between two lines 16 apart (reach 6.5 each) the closer one wins; equal goes first.
  const std::vector<HighlightTextLine> close = {lineOf(0, 0, 1), lineOf(0, 14, 1)};
  EXPECT_EQ(HighlightSnapping::nearestWord({10, 12}, close), (WordPosition{0, 0}));
  EXPECT_EQ(HighlightSnapping::nearestWord({10, 13}, close), (WordPosition{1, 0}));
}

TEST(HighlightSnappingTest, RectanglesBetweenTheTwoEnds) {
  // Three lines of four words, and a line of another column between them.
  const std::vector<HighlightTextLine> lines = {lineOf(0, 0, 4), lineOf(600, 15, 2),
                                                lineOf(0, 30, 4), lineOf(0, 60, 4)};
  const std::vector<Rect> expected = {
      padded(Rect(100, 0, 90, 10)),  // words 3 and 4 of line 1
      padded(Rect(0, 30, 190, 10)),  // all of line 2
      padded(Rect(0, 60, 90, 10)),   // words 1 and 2 of line 3
  };
  const Point thirdWordOfFirst{120, 5};
  const Point secondWordOfLast{70, 65};
  EXPECT_EQ(
      HighlightSnapping::highlightRects(lines, thirdWordOfFirst, secondWordOfLast, LineSpan::words),
      expected);
  EXPECT_EQ(
      HighlightSnapping::highlightRects(lines, secondWordOfLast, thirdWordOfFirst, LineSpan::words),
      expected);
  // On one line, backwards.
  EXPECT_EQ(HighlightSnapping::highlightRects(lines, {170, 5}, {60, 5}, LineSpan::words),
            (std::vector<Rect>{padded(Rect(50, 0, 140, 10))}));
  // The whole first line, wherever the second point is.
  EXPECT_EQ(HighlightSnapping::highlightRects(lines, {60, 35}, {70, 65}, LineSpan::wholeLines),
            (std::vector<Rect>{padded(Rect(0, 30, 190, 10))}));
  EXPECT_EQ(HighlightSnapping::highlightRects(lines, {60, 35}, {900, 900}, LineSpan::words),
            std::nullopt);
}

TEST(HighlightSnappingTest, VisibleLinesMapUnitBoxesAndDropRedactedWords) {
  HighlightTextLine first;
  first.words = {Rect(0.5, 0.5, 0.1, 0.05), Rect(0.1, 0.1, 0.1, 0.05)};
  HighlightTextLine redacted;
  redacted.words = {Rect(0.1, 0.1, 0.05, 0.05)};
  HighlightTextLine outside;
  outside.words = {Rect(1.2, 0.2, 0.1, 0.1)};
  Annotation redaction(Tool::redact, {90, 70}, {220, 130});
  const CaptureSnapshot snapshot = snapshotOf(1000, 800, {}, {redaction});

  const std::vector<HighlightTextLine> visible =
      HighlightSnapping::visibleLines(std::vector{first, redacted, outside}, snapshot);
  ASSERT_EQ(visible.size(), 1u);
  EXPECT_EQ(visible[0].words, (std::vector<Rect>{Rect(500, 400, 100, 40)}));

  // A full crop magnifies three times about the panned centre.
  Composition cropped;
  cropped.crop = 1;
  cropped.cropOffset = Point{-1, -1};
  const CaptureSnapshot zoomed = snapshotOf(1000, 800, cropped);
  ASSERT_EQ(zoomed.composition.cropScale(), 3);
  HighlightTextLine corner;
  corner.words = {Rect(0.7, 0.7, 0.1, 0.05)};
  const std::vector<HighlightTextLine> shown = HighlightSnapping::visibleLines({{corner}}, zoomed);
  ASSERT_EQ(shown.size(), 1u);
  ASSERT_EQ(shown[0].words.size(), 1u);
  const Rect word = shown[0].words[0];
  EXPECT_NEAR(word.minX(), 100, 1e-9);
  EXPECT_NEAR(word.minY(), 80, 1e-9);
  EXPECT_NEAR(word.width(), 300, 1e-9);
  EXPECT_NEAR(word.height(), 120, 1e-9);
}

}  // namespace
}  // namespace quillmark
