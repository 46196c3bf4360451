// The image layer's geometry preview: coalesced requests, stale results,
// settling on the test clock, the interior left out of the reduced image only
// when it is translucent, and the reduced crop source.

#include "app/canvas/ImageBaseView.h"
#include "app/model/Background.h"
#include "app/model/CaptureDocument.h"
#include "app/model/CaptureSnapshot.h"
#include "app/model/Composition.h"
#include "app/model/ImageRef.h"
#include "platform/tasks/TestLoop.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace quillmark {
namespace {

// Builds a document of the image and returns its snapshot. Density 1 makes one pixel one point.
// Each call makes a new document, so equal revisionBump values give equal revisions, and tests can
// compare against snapshotOf(image, 3).revision without knowing the starting number.
CaptureSnapshot snapshotOf(QImage image, std::int64_t revisionBump = 0,
                           Composition composition = Composition::defaults()) {
  CaptureDocument::Setup setup{ImageRef::make(std::move(image))};
  setup.density = 1;
  setup.composition = composition;
  auto document = CaptureDocument::make(std::move(setup));
  for (std::int64_t i = 0; i < revisionBump; ++i) document->markChanged();
  return document->snapshot();
}

QImage solid(QSize size, QColor color) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(color);
  return image;
}

// Records the jobs; a closed gate holds every job at its start.
struct Recorder {
  // Guards gateOpen and revisions, which the render job and the test both touch. The jobs count is
  // atomic so that it can be polled without the lock.
  std::mutex mutex;
  std::condition_variable opened;
  bool gateOpen = true;
  std::vector<std::int64_t> revisions;
  std::atomic<int> jobs{0};

  // Called from a render job. It records the job before waiting, so a count above 0 means that a
  // job has started even while the gate is shut.
  void enter(std::int64_t revision) {
    std::unique_lock lock(mutex);
    revisions.push_back(revision);
    ++jobs;
    // The wait gives up the mutex while it sleeps, so setGate can take it. With the gate already
    // open it returns at once.
    opened.wait(lock, [this] { return gateOpen; });
  }
  void setGate(bool open) {
    {
      // The flag changes under the mutex, so a job that has just found the gate shut can't miss
      // the notification before it falls asleep.
      std::lock_guard lock(mutex);
      gateOpen = open;
    }
    opened.notify_all();
  }
};

// Fixture for the preview's request handling, with a fake renderer in place of the real one. A
// test requests a preview, may hold its job at the gate while it changes something, then opens the
// gate and runs the loop to deliver the result.
class BaseView : public ::testing::Test {
 protected:
  void SetUp() override {
    // The view needs a size and must be visible, since a hidden or empty one requests nothing.
    view.resize(400, 300);
    view.show();
    view.setPreviewRenderer(
        [recorder = recorder](const auto& request, const auto&, const auto&, const auto&) {
          recorder->enter(request.snapshot.revision);
          ImageBaseView::GeometryPreviewResult result;
          result.image = solid(QSize(8, 6), Qt::red);
          return result;
        });
  }

  // Runs main-thread jobs until the first render job has started; it then
  // waits at the gate until openGate.
  void startFirstJob() {
    // A preview must have been requested before this call: the loop below ends only when a job
    // enters the recorder.
    recorder->setGate(false);
    while (recorder->jobs.load() == 0) {
      if (loop.queuedJobCount() > 0) {
        loop.step();
      } else {
        // Nothing is queued on the main thread, so give the thread that runs the job a chance to
        // start it.
        std::this_thread::yield();
      }
    }
  }
  void openGate() { recorder->setGate(true); }

  TestLoop loop;
  std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
  ImageBaseView view;
};

// Revisions 1, 2 and 3 arrive while the job for 0 is held. Each replaces the waiting one before
// it, so the jobs that run are for 0 and 3.
TEST_F(BaseView, RapidRequestsWhileAJobRunsGiveOneMoreJobForTheLast) {
  const QImage image = solid(QSize(200, 100), Qt::blue);
  view.previewGeometry(snapshotOf(image, 0), true);
  startFirstJob();
  for (int revision = 1; revision <= 3; ++revision) {
    view.previewGeometry(snapshotOf(image, revision), true);
  }
  openGate();
  loop.runUntilIdle();
  // The recorder's list is shared with the jobs, so it is read under its mutex.
  std::lock_guard lock(recorder->mutex);
  ASSERT_EQ(recorder->revisions.size(), 2u);
  EXPECT_EQ(recorder->revisions.back(), snapshotOf(image, 3).revision);
  EXPECT_TRUE(view.showsGeometryPreview());
  EXPECT_EQ(view.geometryPreviewRevision(), snapshotOf(image, 3).revision);
}

// The held job was asked for a 400-point view, and the view is 420 wide when the result arrives.
// The result is dropped, and the task must still count as finished.
TEST_F(BaseView, ResizeWhileAJobRunsDropsItsResult) {
  view.previewGeometry(snapshotOf(solid(QSize(200, 100), Qt::blue)), true);
  startFirstJob();
  view.resize(420, 300);
  openGate();
  loop.runUntilIdle();
  EXPECT_FALSE(view.showsGeometryPreview());
  EXPECT_FALSE(view.previewTaskRunning());
}

// The delay starts when the last job is done, not at the release. The test clock stops at 119 ms
// with the preview still up, and one more millisecond reaches 120 and removes it.
TEST_F(BaseView, SettlesOnlyAfterTheTaskRanOutAndThen120MillisecondsLater) {
  const CaptureSnapshot snapshot = snapshotOf(solid(QSize(200, 100), Qt::blue));
  view.previewGeometry(snapshot, true);
  startFirstJob();
  // Released while the job runs: nothing is scheduled yet.
  view.endGeometryPreviewTracking();
  EXPECT_FALSE(view.settlingScheduled());
  openGate();
  loop.runUntilIdle();
  EXPECT_TRUE(view.showsGeometryPreview());
  EXPECT_TRUE(view.settlingScheduled());
  loop.advance(std::chrono::milliseconds(119));
  EXPECT_TRUE(view.showsGeometryPreview());
  loop.advance(std::chrono::milliseconds(1));
  EXPECT_FALSE(view.showsGeometryPreview());
  EXPECT_FALSE(view.geometryPreviewRevision().has_value());
}

TEST_F(BaseView, ANewRequestDuringSettlingCancelsIt) {
  const CaptureSnapshot snapshot = snapshotOf(solid(QSize(200, 100), Qt::blue));
  // Passing false asks for a preview that is no longer being tracked, so settling is scheduled as
  // soon as the result is in.
  view.previewGeometry(snapshot, false);
  loop.runUntilIdle();
  ASSERT_TRUE(view.settlingScheduled());
  view.previewGeometry(snapshot, true);
  EXPECT_FALSE(view.settlingScheduled());
  // Well past the 120 ms delay: had the old timer survived, the preview would be gone.
  loop.advance(std::chrono::milliseconds(500));
  EXPECT_TRUE(view.showsGeometryPreview());
}

// Two separate reasons to do nothing: first a hidden view, then a visible one of width 0.
TEST_F(BaseView, HiddenOrEmptyViewResetsAndRequestsNothing) {
  view.hide();
  view.previewGeometry(snapshotOf(solid(QSize(200, 100), Qt::blue)), true);
  loop.runUntilIdle();
  EXPECT_EQ(recorder->jobs.load(), 0);
  EXPECT_FALSE(view.hasPendingRequest());
  view.show();
  view.resize(0, 300);
  view.previewGeometry(snapshotOf(solid(QSize(200, 100), Qt::blue)), true);
  loop.runUntilIdle();
  EXPECT_EQ(recorder->jobs.load(), 0);
}

// An empty result must not leave the view claiming to show a preview.
TEST_F(BaseView, AResultWithoutAnImageResetsThePreview) {
  view.setPreviewRenderer([](const auto&, const auto&, const auto&, const auto&) {
    return ImageBaseView::GeometryPreviewResult{};
  });
  view.previewGeometry(snapshotOf(solid(QSize(200, 100), Qt::blue)), true);
  loop.runUntilIdle();
  EXPECT_FALSE(view.showsGeometryPreview());
}

TEST_F(BaseView, MarginChangeResetsOnlyWhenTheValueDiffers) {
  view.previewGeometry(snapshotOf(solid(QSize(200, 100), Qt::blue)), true);
  loop.runUntilIdle();
  ASSERT_TRUE(view.showsGeometryPreview());
  // 22 is the margin the view already has, so setting it again must not throw the preview away.
  view.setPreviewMargin(22);
  EXPECT_TRUE(view.showsGeometryPreview());
  view.setPreviewMargin(30);
  EXPECT_FALSE(view.showsGeometryPreview());
}

// The real render job on a screenshot with and without a hole of alpha 0 in
// its middle.
TEST(GeometryPreviewRender, TranslucentInteriorIsLeftOutOfTheReducedImage) {
  struct Case {
    bool hole;
    bool opaque;
  };
  for (const Case& c : {Case{false, true}, Case{true, false}}) {
    QImage image = solid(QSize(400, 300), Qt::darkCyan);
    if (c.hole) {
      QPainter painter(&image);
      // Source mode replaces the pixels. With the default mode, painting a transparent colour
      // would leave the image as it was.
      painter.setCompositionMode(QPainter::CompositionMode_Source);
      // 40 × 40 pixels around (200, 150), the centre of both the image and the view's bounds.
      painter.fillRect(QRect(180, 130, 40, 40), Qt::transparent);
    }
    // Over the transparent backdrop a hole in the screenshot stays a hole.
    Composition composition = Composition::defaults();
    composition.background = Background::transparent;
    const CaptureSnapshot snapshot = snapshotOf(image, 0, composition);
    const QRectF bounds(0, 0, 400, 300);
    const ImageBaseView::GeometryPreviewRequest request{snapshot, bounds,       22,
                                                        1,        QSizeF(1, 1), Uuid::random()};
    const auto result =
        ImageBaseView::renderPreview(request, std::nullopt, std::nullopt, CancellationToken());
    ASSERT_TRUE(result.interior);
    ASSERT_TRUE(result.image);
    EXPECT_EQ(result.interior->opaque, c.opaque) << c.hole;
    EXPECT_EQ(result.interior->image.format(), QImage::Format_ARGB32_Premultiplied);
    // The view's centre lies inside the interior's clip.
    const QPointF centre = bounds.center();
    ASSERT_TRUE(result.interior->clip.contains(centre));
    const int alpha = qAlpha(result.image->pixel(int(centre.x()), int(centre.y())));
    // With an opaque interior the reduced image keeps its pixels there, even over the transparent
    // backdrop.
    if (c.opaque) {
      EXPECT_EQ(alpha, 255);
    } else {
      EXPECT_EQ(alpha, 0);
    }
  }
}

// Both halves matter: framed without a border gives a square clip, and the default composition a
// rounded one.
TEST(GeometryPreviewRender, FramedWithoutBorderStyleGivesSquareInteriorCorners) {
  Composition framed = Composition::defaults();
  framed.presentationMode = ScreenshotPresentationMode::framed;
  framed.borderEnabled = false;
  for (const bool isFramed : {true, false}) {
    const CaptureSnapshot snapshot = snapshotOf(solid(QSize(400, 300), Qt::darkCyan), 0,
                                                isFramed ? framed : Composition::defaults());
    const ImageBaseView::GeometryPreviewRequest request{snapshot,     QRectF(0, 0, 400, 300), 22, 1,
                                                        QSizeF(1, 1), Uuid::random()};
    const auto interior = ImageBaseView::computeInterior(request, CancellationToken());
    ASSERT_TRUE(interior);
    const QRectF box = interior->clip.boundingRect();
    // A square clip holds its own corner; a rounded one does not.
    EXPECT_EQ(interior->clip.contains(box.topLeft() + QPointF(0.5, 0.5)), isFramed);
  }
}

// The token is cancelled before rendering starts, and the outcome is a result without an image,
// not an exception.
TEST(GeometryPreviewRender, CancelledJobGivesNoImage) {
  CancellationSource source;
  source.cancel();
  const ImageBaseView::GeometryPreviewRequest request{snapshotOf(solid(QSize(200, 100), Qt::blue)),
                                                      QRectF(0, 0, 400, 300),
                                                      22,
                                                      1,
                                                      QSizeF(1, 1),
                                                      Uuid::random()};
  EXPECT_FALSE(ImageBaseView::renderPreview(request, std::nullopt, std::nullopt, source.token())
                   .image.has_value());
}

// An image at the limit keeps its size. 4096 × 1000 is halved to 2048 × 500; 1000 × 6144 is
// divided by 3, and 333.3 becomes 333.
TEST(CropSource, LongerSideIsAtMost2048) {
  struct Case {
    QSize image;
    QSize expected;
  };
  for (const Case& c :
       {Case{QSize(2048, 1000), QSize(2048, 1000)}, Case{QSize(4096, 1000), QSize(2048, 500)},
        Case{QSize(1000, 6144), QSize(333, 2048)}}) {
    const auto reduced =
        ImageBaseView::reducedCropSource(solid(c.image, Qt::gray), CancellationToken());
    ASSERT_TRUE(reduced);
    EXPECT_EQ(reduced->size(), c.expected);
  }
}

// What the view shows, drawn afresh.
QImage shown(ImageBaseView& view) {
  // grab() paints the widget even when it was never shown. A fixed format lets two such images be
  // compared directly.
  return view.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// The same view drawn by a view that never drew before.
QImage drawnFresh(const CaptureSnapshot& snapshot, QSize size, double margin) {
  ImageBaseView fresh;
  fresh.setPreviewMargin(margin);
  fresh.setSnapshot(snapshot);
  fresh.resize(size);
  return shown(fresh);
}

TEST(BaseViewDrawing, ASmallerViewOrAnotherMarginIsDrawnAfresh) {
  const CaptureSnapshot snapshot = snapshotOf(solid(QSize(160, 100), Qt::darkCyan));
  ImageBaseView view;
  view.setSnapshot(snapshot);
  view.resize(400, 300);
  // Drawn once and thrown away, so that the view holds an image from the larger size when it
  // shrinks.
  shown(view);
  view.resize(300, 200);
  EXPECT_TRUE(shown(view) == drawnFresh(snapshot, QSize(300, 200), 22));
  view.setPreviewMargin(40);
  EXPECT_TRUE(shown(view) == drawnFresh(snapshot, QSize(300, 200), 40));
  // A repeated draw with nothing changed must reuse the last full render, so the count stays put.
  const int renders = view.fullRenderCount();
  shown(view);
  EXPECT_EQ(view.fullRenderCount(), renders);
}

}  // namespace
}  // namespace quillmark
