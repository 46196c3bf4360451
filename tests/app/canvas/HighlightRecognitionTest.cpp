// Highlight text recognition: the limits, the confidence cut, ordering and
// cancellation over fake engine lines; on the canvas, one recognition per
// image, stale results fenced by generation and image, a draft snapped when
// the text arrives, and a result dropped for another image ending the
// recognition.

#include "app/canvas/AnnotationCanvas.h"
#include "app/canvas/HighlightTextRecognition.h"
#include "app/model/CaptureDocument.h"
#include "app/model/CaptureSnapshot.h"
#include "app/model/CaptureUndoManager.h"
#include "platform/tasks/CancellationError.h"
#include "platform/tasks/CancellationSource.h"
#include "platform/tasks/TestLoop.h"
#include "tests/app/canvas/CanvasTestHost.h"

#include <gtest/gtest.h>

#include <atomic>

namespace quillmark {
namespace {

// Builds one fake engine line. Bounds and words are x, y, width and height in fractions of the
// image.
RecognizedTextLine line(QRectF bounds, double confidence, std::vector<QRectF> words) {
  return RecognizedTextLine{bounds, confidence, std::move(words)};
}

// A line of `count` words 0.0001 wide along y.
RecognizedTextLine wordyLine(double y, std::size_t count) {
  std::vector<QRectF> words;
  // Even 600 words reach just 600 × 0.0001 = 0.06, inside the line's width of 0.1.
  for (std::size_t i = 0; i < count; ++i) words.emplace_back(i * 0.0001, y, 0.0001, 0.01);
  return line(QRectF(0, y, 0.1, 0.01), 0.9, std::move(words));
}

// The cut is inclusive: a confidence of 0.2 is kept and 0.19 is dropped.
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
  // One word per line keeps the total at 1100, far below the word limit, so the line limit alone
  // decides the result.
  for (int i = 0; i < 1100; ++i) recognized.push_back(wordyLine(i / 1100.0, 1));
  EXPECT_EQ(HighlightTextRecognition::linesFrom(recognized, CancellationToken()).size(), 1024u);
}

// Two limits act together: 512 words in a line and 20,000 over the whole result.
TEST(HighlightLines, WordCapsPerLineAndInAll) {
  // 39 lines of 512 = 19,968 ... then 19,800 exactly: 38 × 512 + 344.
  std::vector<RecognizedTextLine> recognized;
  // Each line offers 600 words and loses 88 to the line limit. The y values rise from line to
  // line, so sorting into reading order keeps the input order and the indexes below stay
  // meaningful.
  for (int i = 0; i < 38; ++i) recognized.push_back(wordyLine(i * 0.01, 600));
  recognized.push_back(wordyLine(0.5, 344));
  recognized.push_back(wordyLine(0.6, 500));  // starts at 19,800: takes 200
  recognized.push_back(wordyLine(0.7, 10));   // skipped entirely
  const auto lines = HighlightTextRecognition::linesFrom(recognized, CancellationToken());
  // 38 full lines, the line of 344 and the shortened one. The line met after the total is used up
  // leaves no empty entry behind.
  ASSERT_EQ(lines.size(), 40u);
  EXPECT_EQ(lines[0].words.size(), 512u);
  EXPECT_EQ(lines[38].words.size(), 344u);
  EXPECT_EQ(lines[39].words.size(), 200u);
  std::size_t total = 0;
  for (const auto& l : lines) total += l.words.size();
  EXPECT_EQ(total, 20000u);
}

// The engine may give a line without word boxes; its own bounds then serve as the single word, so
// the line can still be highlighted.
TEST(HighlightLines, LineWithoutWordBoxesIsOneWordOfItsBounds) {
  const auto lines = HighlightTextRecognition::linesFrom(
      {line(QRectF(0.2, 0.3, 0.4, 0.05), 0.8, {})}, CancellationToken());
  ASSERT_EQ(lines.size(), 1u);
  ASSERT_EQ(lines[0].words.size(), 1u);
  EXPECT_EQ(lines[0].words[0], Rect(0.2, 0.3, 0.4, 0.05));
}

// The line bounds are empty, so the order has to come from the words. The line at y 0.1 comes
// first; the two at y 0.5 are ordered by their left edges, 0.1 before 0.5. Inside the last line
// the words are swapped into 0.5, 0.6.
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

// The token is cancelled before the call. The function throws and does not hand back the lines
// gathered so far, so a caller can't take a partial result for a complete one.
TEST(HighlightLines, CancellationEndsTheWholeRecognition) {
  CancellationSource source;
  source.cancel();
  EXPECT_THROW(HighlightTextRecognition::linesFrom({wordyLine(0.1, 3)}, source.token()),
               CancellationError);
}

// --- On the canvas ---

class Recognition : public ::testing::Test {
 protected:
  // Installs a fake recognizer and a change counter. The fake answers from the image's width
  // alone, so a test can read from the result which image it belongs to.
  Recognition() {
    canvas.recognizeHighlightText = [calls = calls](const QImage& image, double,
                                                    const CancellationToken& token) {
      ++*calls;
      token.throwIfCancelled();
      // One line of one word whose width tells the images apart.
      const double w = image.width() >= 2000 ? 0.5 : 0.25;
      return std::vector<HighlightTextLine>{HighlightTextLine{{Rect(0.1, 0.1, w, 0.05)}}};
    };
    // Counts notices through the fixture itself, so the callback is valid just as long as the
    // fixture lives.
    canvas.onHighlightRecognitionChanged = [this] { ++changes; };
  }

  // Puts a white image in the document under the undo name "Paste", with density 2 and the current
  // composition.
  void replaceImage(QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    document.replaceContents(CaptureDocument::Contents{ImageRef::make(image),
                                                       2,
                                                       {},
                                                       document.composition(),
                                                       false,
                                                       std::nullopt,
                                                       {},
                                                       std::nullopt,
                                                       false},
                             QStringLiteral("Paste"));
    // Lets the canvas compare its state with the new document contents; replaceContents alone is
    // not relied on for that.
    canvas.reconcileWithDocument();
  }

  // Declared before the host so that it is destroyed after it: the canvas can still reach the loop
  // while it is torn down.
  TestLoop loop;
  CanvasTestHost host;
  AnnotationCanvas& canvas = *host.canvas;
  CaptureDocument& document = *host.document;
  std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);
  int changes = 0;
};

TEST_F(Recognition, ActivatingTheToolTwiceOnOneImageRecognisesOnce) {
  canvas.setDrawingTool(Tool::highlight);
  EXPECT_TRUE(canvas.recognizingHighlightText());
  canvas.setDrawingTool(Tool::highlight);
  loop.runUntilIdle();
  // A single call although the tool was set twice before the loop ran.
  EXPECT_EQ(calls->load(), 1);
  EXPECT_FALSE(canvas.recognizingHighlightText());
  EXPECT_EQ(canvas.highlightTextLines().size(), 1u);
  EXPECT_EQ(changes, 2);
  // The lines survive other tools; coming back starts nothing.
  canvas.selectTool(Tool::arrow);
  canvas.selectTool(Tool::highlight);
  loop.runUntilIdle();
  EXPECT_EQ(calls->load(), 1);
  EXPECT_EQ(canvas.highlightTextLines().size(), 1u);
}

// The old recognition is overtaken before its result is delivered. One line must remain, and its
// width of 0.25 marks it as the new image's.
TEST_F(Recognition, ReplacingTheImageWhileRecognisingDropsTheOldResult) {
  canvas.setDrawingTool(Tool::highlight);
  replaceImage(QSize(800, 600));
  loop.runUntilIdle();
  EXPECT_FALSE(canvas.recognizingHighlightText());
  ASSERT_EQ(canvas.highlightTextLines().size(), 1u);
  EXPECT_EQ(canvas.highlightTextLines()[0].words[0].size.width, 0.25);
}

// The order matters: the tool starts the recognition, the drag makes a draft, and the text arrives
// last. The draft has to be revised in place without another mouse event.
TEST_F(Recognition, ADraftDrawnBeforeTheTextArrivesSnapsToIt) {
  canvas.setDrawingTool(Tool::highlight);
  // The fixture is 2560 × 1440 pixels at density 2: the word lies at
  // (128, 72) to (768, 108) in image points.
  const QPointF from = canvas.viewPoint(Point{140, 80});
  const QPointF to = canvas.viewPoint(Point{600, 100});
  canvas.mouseDown({from, Qt::NoModifier, 1});
  canvas.mouseDragged({to, Qt::NoModifier, 1});
  ASSERT_TRUE(canvas.draft());
  EXPECT_FALSE(canvas.draft()->highlightRects.has_value());
  loop.runUntilIdle();
  ASSERT_TRUE(canvas.draft());
  ASSERT_TRUE(canvas.draft()->highlightRects.has_value());
  // In image points the word spans 1280 × 0.1 = 128 to 1280 × 0.6 = 768, wider than the drag from
  // 140 to 600 on both sides.
  const Rect snapped = canvas.draft()->highlightRectsInImage().front();
  // Snapped boxes are padded a little around the word.
  EXPECT_NEAR(snapped.minX(), 128, 4);
  EXPECT_NEAR(snapped.maxX(), 768, 4);
}

TEST_F(Recognition, AResultForAnImageGoneWhileAnotherToolWasActiveEndsTheRecognition) {
  canvas.setDrawingTool(Tool::highlight);
  canvas.selectTool(Tool::arrow);
  replaceImage(QSize(800, 600));
  loop.runUntilIdle();
  EXPECT_FALSE(canvas.recognizingHighlightText());
  // Checked apart from recognizingHighlightText(), since the arrow tool is active here and the two
  // queries could differ by tool.
  EXPECT_FALSE(canvas.highlightRecognitionRunning());
  EXPECT_EQ(changes, 2);
  // Undo brings the first image back; the highlight tool recognises it anew.
  document.undo().undo();
  canvas.reconcileWithDocument();
  canvas.selectTool(Tool::highlight);
  // Recognition starts at once when the tool is selected, before the loop runs, because no lines
  // are held for the restored image.
  EXPECT_TRUE(canvas.recognizingHighlightText());
  loop.runUntilIdle();
  EXPECT_FALSE(canvas.recognizingHighlightText());
  EXPECT_EQ(canvas.highlightTextLines().size(), 1u);
  EXPECT_EQ(calls->load(), 2);
}

TEST_F(Recognition, AFailingRecognizerLeavesNoText) {
  // Replaces the fixture's counting fake, so calls stays at 0 in this test.
  canvas.recognizeHighlightText = [](const QImage&, double,
                                     const CancellationToken&) -> std::vector<HighlightTextLine> {
    throw std::runtime_error("engine");
  };
  canvas.setDrawingTool(Tool::highlight);
  loop.runUntilIdle();
  EXPECT_FALSE(canvas.recognizingHighlightText());
  EXPECT_TRUE(canvas.highlightTextLines().empty());
}

}  // namespace
}  // namespace quillmark
