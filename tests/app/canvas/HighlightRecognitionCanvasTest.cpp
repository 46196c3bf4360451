// Highlight text recognition on the canvas: one recognition per image,
// stale results fenced by generation and image, a draft snapped when the
// text arrives, and a result dropped for another image ending the
// recognition.

#include "app/canvas/AnnotationCanvas.h"
#include "app/recognition/HighlightTextRecognition.h"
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



// Fixture for recognition on a canvas whose recognizer is a fake. Setting or selecting the
// highlight tool starts a recognition; its result reaches the canvas when the loop runs, so a test
// can act between the start and loop.runUntilIdle().
class Recognition : public ::testing::Test {
 protected:
  Recognition() {
    // The lambda keeps its own reference to the counter, so counting never touches the fixture
    // from inside a recognition.
    canvas.recognizeHighlightText = [calls = calls](const QImage& image, double,
                                                    const CancellationToken& token) {
      // Counted before the cancellation check, so a recognition that was started and then
      // cancelled still shows up in calls.
      ++*calls;
      token.throwIfCancelled();
      // One line of one word whose width tells the images apart.
      const double w = image.width() >= 2000 ? 0.5 : 0.25;
      // The box is in fractions of the image: x 0.1, y 0.1, height 0.05.
      return std::vector<HighlightTextLine>{HighlightTextLine{{Rect(0.1, 0.1, w, 0.05)}}};
    };
    canvas.onHighlightRecognitionChanged = [this] { ++changes; };
  }

  // Swaps the document's image as an undoable step, keeping its composition. The size must stay
  // under 2000 pixels wide for the fake to answer 0.25 instead of the fixture image's 0.5.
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
    // The host is not shown as a window here, so the canvas has to be told of the document change
    // by hand.
    canvas.reconcileWithDocument();
  }

  TestLoop loop;
  CanvasTestHost host;
  // Bound to the host's objects, so host must be declared before both references.
  AnnotationCanvas& canvas = *host.canvas;
  CaptureDocument& document = *host.document;
  std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);
  int changes = 0;
};

// The second activation comes while the first recognition is still pending, and it must join that
// one. Two change notices for two activations show that the repeat announced nothing.
TEST_F(Recognition, ActivatingTheToolTwiceOnOneImageRecognisesOnce) {
  canvas.setDrawingTool(Tool::highlight);
  EXPECT_TRUE(canvas.recognizingHighlightText());
  canvas.setDrawingTool(Tool::highlight);
  loop.runUntilIdle();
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

// The width decides which result was kept: the 2560-pixel fixture would give 0.5, the 800-pixel
// replacement gives 0.25.
TEST_F(Recognition, ReplacingTheImageWhileRecognisingDropsTheOldResult) {
  canvas.setDrawingTool(Tool::highlight);
  replaceImage(QSize(800, 600));
  loop.runUntilIdle();
  EXPECT_FALSE(canvas.recognizingHighlightText());
  ASSERT_EQ(canvas.highlightTextLines().size(), 1u);
  EXPECT_EQ(canvas.highlightTextLines()[0].words[0].size.width, 0.25);
}

TEST_F(Recognition, ADraftDrawnBeforeTheTextArrivesSnapsToIt) {
  canvas.setDrawingTool(Tool::highlight);
  // The fixture is 2560 × 1440 pixels at density 2: the word lies at
  // (128, 72) to (768, 108) in image points.
  const QPointF from = canvas.viewPoint(Point{140, 80});
  const QPointF to = canvas.viewPoint(Point{600, 100});
  canvas.mouseDown({from, Qt::NoModifier, 1});
  canvas.mouseDragged({to, Qt::NoModifier, 1});
  ASSERT_TRUE(canvas.draft());
  // The loop has not run since the tool was set, so no text can have arrived and the draft is
  // still a plain drag.
  EXPECT_FALSE(canvas.draft()->highlightRects.has_value());
  loop.runUntilIdle();
  ASSERT_TRUE(canvas.draft());
  ASSERT_TRUE(canvas.draft()->highlightRects.has_value());
  // The drag ran from x 140 to x 600, inside the word. Edges near 128 and 768 can therefore come
  // only from snapping: 1280 points × 0.1 = 128, plus 1280 × 0.5 = 768.
  const Rect snapped = canvas.draft()->highlightRectsInImage().front();
  // Snapped boxes are padded a little around the word.
  EXPECT_NEAR(snapped.minX(), 128, 4);
  EXPECT_NEAR(snapped.maxX(), 768, 4);
}

// With the arrow tool active, replacing the image starts no new recognition. The old result is
// dropped with nothing to follow it, so the running state has to be cleared by that drop itself.
TEST_F(Recognition, AResultForAnImageGoneWhileAnotherToolWasActiveEndsTheRecognition) {
  canvas.setDrawingTool(Tool::highlight);
  canvas.selectTool(Tool::arrow);
  replaceImage(QSize(800, 600));
  loop.runUntilIdle();
  EXPECT_FALSE(canvas.recognizingHighlightText());
  EXPECT_FALSE(canvas.highlightRecognitionRunning());
  EXPECT_EQ(changes, 2);
  // Undo brings the first image back; the highlight tool recognises it anew.
  document.undo().undo();
  canvas.reconcileWithDocument();
  canvas.selectTool(Tool::highlight);
  EXPECT_TRUE(canvas.recognizingHighlightText());
  loop.runUntilIdle();
  EXPECT_FALSE(canvas.recognizingHighlightText());
  EXPECT_EQ(canvas.highlightTextLines().size(), 1u);
  // One call for the dropped recognition and one for the new one; the dropped result was not kept
  // for reuse.
  EXPECT_EQ(calls->load(), 2);
}

TEST_F(Recognition, AFailingRecognizerLeavesNoText) {
  canvas.recognizeHighlightText = [](const QImage&, double,
                                     const CancellationToken&) -> std::vector<HighlightTextLine> {
    // An ordinary exception, not a CancellationError: a failure must also end the recognition,
    // leaving an empty list.
    throw std::runtime_error("engine");
  };
  canvas.setDrawingTool(Tool::highlight);
  loop.runUntilIdle();
  EXPECT_FALSE(canvas.recognizingHighlightText());
  EXPECT_TRUE(canvas.highlightTextLines().empty());
}

}  // namespace
}  // namespace quillmark
