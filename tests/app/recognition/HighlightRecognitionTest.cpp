// Highlight text recognition: the limits, the confidence cut, ordering and
// cancellation over fake engine lines.

#include "app/recognition/HighlightTextRecognition.h"
#include "platform/tasks/CancellationError.h"
#include "platform/tasks/CancellationSource.h"

#include <gtest/gtest.h>

namespace quillmark {
namespace {

RecognizedTextLine line(QRectF bounds, double confidence, std::vector<QRectF> words) {
  return RecognizedTextLine{bounds, confidence, std::move(words)};
}

// A line of `count` words 0.0001 wide along y.
RecognizedTextLine wordyLine(double y, std::size_t count) {
  std::vector<QRectF> words;
  for (std::size_t i = 0; i < count; ++i) words.emplace_back(i * 0.0001, y, 0.0001, 0.01);
  return line(QRectF(0, y, 0.1, 0.01), 0.9, std::move(words));
}

TEST(HighlightLines, ConfidenceBelowTheCutIsIgnored) {
  struct Case {
    double confidence;
    std::size_t lines;
  };
  for (const Case& c : {Case{0.19, 0}, Case{0.2, 1}, Case{0.95, 1}}) {
    const auto lines = HighlightTextRecognition::linesFrom(
        {line(QRectF(0.1, 0.1, 0.2, 0.05), c.confidence, {QRectF(0.1, 0.1, 0.2, 0.05)})},
        CancellationToken());
    EXPECT_EQ(lines.size(), c.lines) << c.confidence;
  }
}

TEST(HighlightLines, OnlyTheFirst1024LinesCount) {
  std::vector<RecognizedTextLine> recognized;
  for (int i = 0; i < 1100; ++i) recognized.push_back(wordyLine(i / 1100.0, 1));
  EXPECT_EQ(HighlightTextRecognition::linesFrom(recognized, CancellationToken()).size(), 1024u);
}

TEST(HighlightLines, WordCapsPerLineAndInAll) {
  // 39 lines of 512 = 19,968 ... then 19,800 exactly: 38 × 512 + 344.
  std::vector<RecognizedTextLine> recognized;
  for (int i = 0; i < 38; ++i) recognized.push_back(wordyLine(i * 0.01, 600));
  recognized.push_back(wordyLine(0.5, 344));
  recognized.push_back(wordyLine(0.6, 500));  // starts at 19,800: takes 200
  recognized.push_back(wordyLine(0.7, 10));   // skipped entirely
  const auto lines = HighlightTextRecognition::linesFrom(recognized, CancellationToken());
  ASSERT_EQ(lines.size(), 40u);
  EXPECT_EQ(lines[0].words.size(), 512u);
  EXPECT_EQ(lines[38].words.size(), 344u);
  EXPECT_EQ(lines[39].words.size(), 200u);
  std::size_t total = 0;
  for (const auto& l : lines) total += l.words.size();
  EXPECT_EQ(total, 20000u);
}

TEST(HighlightLines, LineWithoutWordBoxesIsOneWordOfItsBounds) {
  const auto lines = HighlightTextRecognition::linesFrom(
      {line(QRectF(0.2, 0.3, 0.4, 0.05), 0.8, {})}, CancellationToken());
  ASSERT_EQ(lines.size(), 1u);
  ASSERT_EQ(lines[0].words.size(), 1u);
  EXPECT_EQ(lines[0].words[0], Rect(0.2, 0.3, 0.4, 0.05));
}

TEST(HighlightLines, ReadingOrderAndWordsLeftToRight) {
  const auto lines = HighlightTextRecognition::linesFrom(
      {line({}, 0.9, {QRectF(0.6, 0.5, 0.1, 0.04), QRectF(0.5, 0.5, 0.05, 0.04)}),
       line({}, 0.9, {QRectF(0.1, 0.5, 0.1, 0.04)}), line({}, 0.9, {QRectF(0.3, 0.1, 0.1, 0.04)})},
      CancellationToken());
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].words[0].minX(), 0.3);
  EXPECT_EQ(lines[1].words[0].minX(), 0.1);
  ASSERT_EQ(lines[2].words.size(), 2u);
  EXPECT_EQ(lines[2].words[0].minX(), 0.5);
  EXPECT_EQ(lines[2].words[1].minX(), 0.6);
}

TEST(HighlightLines, CancellationEndsTheWholeRecognition) {
  CancellationSource source;
  source.cancel();
  EXPECT_THROW(HighlightTextRecognition::linesFrom({wordyLine(0.1, 3)}, source.token()),
               CancellationError);
}

}  // namespace
}  // namespace quillmark
