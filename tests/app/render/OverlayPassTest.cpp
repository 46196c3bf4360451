#include "RenderTestSupport.h"
#include "app/render/CompositionRenderer.h"
#include "app/render/OverlayPass.h"
#include "app/render/RasterImageCache.h"
#include "app/render/RenderThreadState.h"
#include "platform/graphics/GraphicsContext.h"

#include <gtest/gtest.h>

namespace quillmark {
namespace {

using test::filledImage;
using test::makeSnapshot;

CaptureSnapshot annotatedSnapshot() {
  CaptureSnapshot snapshot =
      makeSnapshot(filledImage(200, 120, Qt::white, QImage::Format_RGB32), Composition());
  snapshot.annotations = {Annotation(Tool::rectangle, {10, 10}, {50, 40}),
                          Annotation(Tool::arrow, {60, 60}, {120, 90}),
                          Annotation(Tool::highlight, {20, 80}, {90, 100})};
  return snapshot;
}

std::vector<Uuid> ids(const std::vector<Annotation>& annotations) {
  std::vector<Uuid> result;
  for (const Annotation& annotation : annotations) result.push_back(annotation.id);
  return result;
}

TEST(OverlayAnnotationsTest, HiddenReplacedAndLiveAnnotations) {
  const CaptureSnapshot snapshot = annotatedSnapshot();
  const std::vector<Annotation>& stored = snapshot.annotations;
  CompositionRenderer::OverlayPassOptions options;
  EXPECT_EQ(ids(CompositionRenderer::overlayAnnotations(snapshot, options)), ids(stored));

  // An unknown hidden id changes nothing; a known one leaves that annotation out.
  options.hiddenAnnotationID = Uuid::random();
  EXPECT_EQ(ids(CompositionRenderer::overlayAnnotations(snapshot, options)), ids(stored));
  options.hiddenAnnotationID = stored[1].id;
  EXPECT_EQ(ids(CompositionRenderer::overlayAnnotations(snapshot, options)),
            (std::vector<Uuid>{stored[0].id, stored[2].id}));

  // A replacement keeps its place, normalised for the snapshot.
  options.hiddenAnnotationID.reset();
  Annotation edited = stored[1];
  edited.end = {150, 100};
  edited.arrowWidth = 500;
  options.replacementAnnotation = edited;
  std::vector<Annotation> list = CompositionRenderer::overlayAnnotations(snapshot, options);
  ASSERT_EQ(ids(list), ids(stored));
  EXPECT_EQ(list[1].end, (Point{150, 100}));
  EXPECT_EQ(list[1].arrowWidth, 72);

  // A replacement matching nothing is not drawn; the live annotation comes last.
  options.replacementAnnotation = Annotation(Tool::circle, {0, 0}, {5, 5});
  const Annotation live(Tool::counter, {30, 30}, {30, 30});
  options.liveAnnotation = live;
  list = CompositionRenderer::overlayAnnotations(snapshot, options);
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list.back().id, live.id);
  EXPECT_EQ(list.back().counterSize, snapshot.normalizedAnnotation(live).counterSize);
}

TEST(OverlayPassTest, BareSnapshotDrawsNothingAndRestoresEverything) {
  const CaptureSnapshot snapshot =
      makeSnapshot(filledImage(100, 60, Qt::white, QImage::Format_RGB32), Composition());
  for (bool interactive : {false, true}) {
    Expected<GraphicsContext, RenderError> context =
        CompositionRenderer::makeBitmapContext(164, 124);
    ASSERT_TRUE(context);
    context->translateBy(0, 124);
    context->scaleBy(1, -1);
    const AffineTransform transform = context->currentTransform();
    const Rect clip = context->clipBoundingBox();
    const std::int64_t frame = RasterImageCache::shared().frame();
    CompositionRenderer::OverlayPassOptions options;
    options.interactive = interactive;
    options.exporting = !interactive;
    options.checkerboardCell = interactive ? 12 : 0;
    CompositionRenderer::draw(snapshot, *context, options);
    EXPECT_TRUE(test::isBlank(context->image()));
    EXPECT_EQ(context->currentTransform(), transform);
    EXPECT_EQ(context->clipBoundingBox(), clip);
    EXPECT_FALSE(RenderThreadState::previewArtworkEnabled().has_value());
    // Only the interactive canvas starts a frame of the shared layer cache.
    EXPECT_EQ(RasterImageCache::shared().frame(), frame + (interactive ? 1 : 0));
  }
}

}  // namespace
}  // namespace quillmark
