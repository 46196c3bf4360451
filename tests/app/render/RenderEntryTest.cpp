#include "RenderTestSupport.h"
#include "app/render/CompositionRenderer.h"
#include "app/render/RenderThreadState.h"
#include "platform/graphics/GraphicsContext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace quillmark {
namespace {

using test::bareComposition;
using test::makeSnapshot;
using test::pixel;
using test::windowImage;

struct ContextSize {
  std::int64_t width;
  std::int64_t height;
  bool made;
};

TEST(BitmapContextTest, SidesAndPixelBudget) {
  const ContextSize cases[] = {
      {32768, 1464, true},   // 47,972,352 pixels
      {8000, 6000, true},    // exactly 48,000,000
      {32768, 1465, false},  // over the pixel budget
      {32769, 1, false},     // a side over 32768
      {0, 10, false},       {10, -1, false}, {8000, 6001, false}, {1, 1, true},
  };
  for (const ContextSize& size : cases) {
    Expected<GraphicsContext, RenderError> context =
        CompositionRenderer::makeBitmapContext(size.width, size.height);
    EXPECT_EQ(bool(context), size.made) << size.width << " x " << size.height;
    if (context) {
      EXPECT_EQ(context->width(), size.width);
      EXPECT_EQ(context->height(), size.height);
    } else {
      EXPECT_EQ(context.error(), RenderError::allocation);
    }
  }
}

TEST(BitmapContextTest, StartsTransparent) {
  Expected<GraphicsContext, RenderError> context = CompositionRenderer::makeBitmapContext(3, 2);
  ASSERT_TRUE(context);
  EXPECT_EQ(context->image().format(), QImage::Format_ARGB32_Premultiplied);
  EXPECT_EQ(pixel(context->image(), 2, 1).alpha(), 0);
}

// A 400 x 300 point canvas at density 2.
CaptureSnapshot densityTwoSnapshot() {
  return makeSnapshot(windowImage(800, 600), bareComposition(), 2);
}

TEST(RenderImageTest, ScaleFollowsMaximumDimensionButNeverExceedsDensity) {
  const CaptureSnapshot snapshot = densityTwoSnapshot();
  ASSERT_EQ(snapshot.canvasSize(), (Size{400, 300}));
  struct Row {
    double maxDimension;
    RenderResolution resolution;
    int width;
    int height;
  };
  const Row rows[] = {
      {180, RenderResolution::limited, 180, 135},    // scale 0.45
      {10000, RenderResolution::limited, 800, 600},  // the density caps the scale
      {180, RenderResolution::full, 800, 600},       // the maximum is ignored
      {181, RenderResolution::limited, 181, 136},    // 135.75 rounds up
  };
  for (const Row& row : rows) {
    Expected<QImage, RenderError> image =
        CompositionRenderer::renderImage(snapshot, row.maxDimension, row.resolution);
    ASSERT_TRUE(image) << row.maxDimension;
    EXPECT_EQ(image->width(), row.width) << row.maxDimension;
    EXPECT_EQ(image->height(), row.height) << row.maxDimension;
  }
}

// N ÷ width × width lands a hair above N for many widths (338 for N = 180);
// rounding that up gave N + 1 pixels.
TEST(RenderImageTest, MaximumDimensionHoldsForEveryCanvasWidth) {
  // A density that never caps the scale, so the longer side is the maximum.
  const double density = 20;
  for (const double maximum : {180.0, 840.0, 1600.0}) {
    int exceeded = 0;
    int under = 0;
    for (int width = 181; width <= 4999; ++width) {
      // Landscape and portrait, the longer side at `width`.
      const double other = std::round(width * 0.618) + 0.25;
      for (const Size canvas : {Size{double(width), other}, Size{other, double(width)}}) {
        const std::optional<CompositionRenderer::PixelSize> size =
            CompositionRenderer::renderPixelSize(canvas, density, maximum,
                                                 RenderResolution::limited);
        ASSERT_TRUE(size) << width;
        const double scale = std::min({density, maximum / canvas.width, maximum / canvas.height});
        exceeded += size->width > maximum || size->height > maximum;
        under += size->width < scale * canvas.width - 1 || size->height < scale * canvas.height - 1;
        EXPECT_EQ(std::max(size->width, size->height), std::int64_t(maximum)) << width;
      }
    }
    EXPECT_EQ(exceeded, 0) << maximum;
    EXPECT_EQ(under, 0) << maximum;
  }
}

TEST(RenderImageTest, PixelSizeRoundsUpFractionsAndCapsOddMaximums) {
  struct Row {
    Size canvas;
    double density;
    double maximum;
    RenderResolution resolution;
    std::int64_t width;
    std::int64_t height;
  };
  const Row rows[] = {
      {{338, 200}, 1, 180, RenderResolution::limited, 180, 107},      // 106.5 rounds up
      {{400.5, 300}, 2, 10000, RenderResolution::limited, 801, 600},  // density caps
      {{400.25, 300}, 2, 180, RenderResolution::full, 801, 600},      // maximum ignored
      {{400, 300}, 2, 180.7, RenderResolution::limited, 180, 136},    // never past 180.7
      {{4000, 10}, 1, 0.5, RenderResolution::limited, 1, 1},          // at least a pixel
  };
  for (const Row& row : rows) {
    const std::optional<CompositionRenderer::PixelSize> size =
        CompositionRenderer::renderPixelSize(row.canvas, row.density, row.maximum, row.resolution);
    ASSERT_TRUE(size) << row.canvas.width;
    EXPECT_EQ(size->width, row.width) << row.canvas.width;
    EXPECT_EQ(size->height, row.height) << row.canvas.width;
  }
}

TEST(RenderImageTest, ThumbnailOfAnAwkwardWidthIsNoWiderThanAsked) {
  const CaptureSnapshot snapshot = makeSnapshot(windowImage(338, 200), bareComposition(), 1);
  Expected<QImage, RenderError> image =
      CompositionRenderer::renderImage(snapshot, 180, RenderResolution::limited);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width(), 180);
  EXPECT_EQ(image->height(), 107);
}

TEST(RenderImageTest, RefusesWhatNoBitmapCouldHold) {
  // A tiny image at a huge density with the widest padding: 80,010 pixels a side.
  Composition composition;
  composition.padding = 400;
  const CaptureSnapshot huge = makeSnapshot(windowImage(10, 10), composition, 100);
  EXPECT_FALSE(CompositionRenderer::canRender(huge));
  Expected<QImage, RenderError> full =
      CompositionRenderer::renderImage(huge, 0, RenderResolution::full);
  ASSERT_FALSE(full);
  EXPECT_EQ(full.error(), RenderError::allocation);
  // A preview of the same document is small and fine.
  Expected<QImage, RenderError> preview =
      CompositionRenderer::renderImage(huge, 160, RenderResolution::limited);
  ASSERT_TRUE(preview);
  EXPECT_EQ(preview->width(), 160);

  const CaptureSnapshot snapshot = densityTwoSnapshot();
  for (double maxDimension : {0.0, -5.0, std::numeric_limits<double>::quiet_NaN()}) {
    Expected<QImage, RenderError> image =
        CompositionRenderer::renderImage(snapshot, maxDimension, RenderResolution::limited);
    ASSERT_FALSE(image) << maxDimension;
    EXPECT_EQ(image.error(), RenderError::allocation);
  }
}

TEST(RenderImageTest, LeavesTheThreadsPreviewEntriesAsItFoundThem) {
  const CaptureSnapshot snapshot = densityTwoSnapshot();
  for (std::optional<bool> before :
       {std::optional<bool>(), std::optional<bool>(false), std::optional<bool>(true)}) {
    RenderThreadState::setPreviewArtworkEnabled(before);
    RenderThreadState::setPreviewAnnotation(std::string("outer"));
    ASSERT_TRUE(CompositionRenderer::renderImage(snapshot, 100, RenderResolution::limited));
    EXPECT_EQ(RenderThreadState::previewArtworkEnabled(), before);
    EXPECT_EQ(RenderThreadState::previewAnnotation(), std::optional<std::string>("outer"));
  }
  RenderThreadState::setPreviewArtworkEnabled(std::nullopt);
  RenderThreadState::setPreviewAnnotation(std::nullopt);
}

TEST(RenderImageTest, TransparentBackdropStaysTransparent) {
  Composition composition;
  composition.background = Background::transparent;
  composition.padding = 30;  // no effect without a backdrop
  composition.innerCornerRadius = 20;
  const CaptureSnapshot snapshot = makeSnapshot(test::windowImageWithHole(100, 60), composition);
  ASSERT_EQ(snapshot.canvasSize(), (Size{100, 60}));
  for (RenderResolution resolution : {RenderResolution::full, RenderResolution::limited}) {
    Expected<QImage, RenderError> image =
        CompositionRenderer::renderImage(snapshot, 100, resolution);
    ASSERT_TRUE(image);
    // Rounded corners, and the image's own transparent band, stay transparent.
    EXPECT_EQ(pixel(*image, 0, 0).alpha(), 0);
    EXPECT_EQ(pixel(*image, 99, 59).alpha(), 0);
    EXPECT_EQ(pixel(*image, 50, 30).alpha(), 0);
    EXPECT_EQ(pixel(*image, 50, 12).alpha(), 255);
  }
}

TEST(RenderImageTest, RendersDocumentsWithRedactions) {
  CaptureSnapshot snapshot = densityTwoSnapshot();
  snapshot.annotations.push_back(Annotation(Tool::redact, {10, 10}, {60, 40}));
  for (RenderResolution resolution : {RenderResolution::full, RenderResolution::limited}) {
    Expected<QImage, RenderError> image =
        CompositionRenderer::renderImage(snapshot, 200, resolution);
    EXPECT_TRUE(image);
  }
}

}  // namespace
}  // namespace quillmark
