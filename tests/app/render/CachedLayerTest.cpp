#include "RenderTestSupport.h"
#include "app/render/CachedLayer.h"
#include "app/render/CompositionRenderer.h"
#include "app/render/RasterImageCache.h"
#include "app/render/RenderThreadState.h"
#include "platform/graphics/GraphicsContext.h"

#include <gtest/gtest.h>

namespace quillmark {
namespace {

const Rect layerRect(4, 6, 30, 20);

// A soft shadowed ellipse, the kind of artwork layers hold.
void drawArtwork(GraphicsContext& context) {
  context.saveGState();
  context.setShadow({2, -2}, 4, Color{0, 0, 0.5, 0.6});
  context.setFillColor(Color{0.9, 0.3, 0.1, 1});
  context.fillEllipse(Rect(8, 9, 20, 12));
  context.restoreGState();
}

GraphicsContext flippedContext(int width, int height, double scale, Point offset) {
  Expected<GraphicsContext, RenderError> context =
      CompositionRenderer::makeBitmapContext(width, height);
  EXPECT_TRUE(context);
  context->translateBy(0, height);
  context->scaleBy(scale, -scale);
  context->translateBy(offset.x, offset.y);
  return std::move(*context);
}

class CachedLayerTest : public testing::Test {
 protected:
  void SetUp() override { RenderThreadState::setPreviewArtworkEnabled(true); }
  void TearDown() override {
    RenderThreadState::setPreviewArtworkEnabled(std::nullopt);
    RenderThreadState::setPreviewAnnotation(std::nullopt);
  }

  bool drawLayer(GraphicsContext& context, const std::string& key, const Rect& rect = layerRect) {
    return CompositionRenderer::drawCachedLayer("test-art", BlendMode::normal, key, context,
                                                drawArtwork, rect);
  }
};

TEST_F(CachedLayerTest, ExportsDrawDirectly) {
  for (std::optional<bool> flag : {std::optional<bool>(), std::optional<bool>(false)}) {
    RenderThreadState::setPreviewArtworkEnabled(flag);
    GraphicsContext context = flippedContext(60, 40, 1, {});
    EXPECT_FALSE(drawLayer(context, "exports"));
    EXPECT_TRUE(test::isBlank(context.image()));
  }
}

TEST_F(CachedLayerTest, NeedsAKeyAndARectangle) {
  GraphicsContext context = flippedContext(60, 40, 1, {});
  EXPECT_FALSE(CompositionRenderer::drawCachedLayer("test-art", BlendMode::normal, std::nullopt,
                                                    context, drawArtwork, layerRect));
  EXPECT_FALSE(drawLayer(context, "empty", Rect(4, 6, 0, 20)));
  EXPECT_FALSE(drawLayer(context, "null", Rect::null()));
  // The annotation's preview key serves when no base key is given.
  RenderThreadState::setPreviewAnnotation(std::string("annotation-key"));
  EXPECT_TRUE(CompositionRenderer::drawCachedLayer("test-art", BlendMode::normal, std::nullopt,
                                                   context, drawArtwork, layerRect));
}

TEST_F(CachedLayerTest, OutsideTheClipIsDealtWithAndCreatesNothing) {
  GraphicsContext context = flippedContext(60, 40, 1, {});
  context.clipToRect(Rect(40, 0, 20, 40));
  const int before = RasterImageCache::shared().count();
  EXPECT_TRUE(drawLayer(context, "outside"));
  EXPECT_EQ(RasterImageCache::shared().count(), before);
  EXPECT_TRUE(test::isBlank(context.image()));
}

TEST_F(CachedLayerTest, MatchesDirectDrawingPixelForPixel) {
  for (double scale : {1.0, 2.0, 1.5}) {
    for (Point offset : {Point{0, 0}, Point{3.3, 1.7}}) {
      GraphicsContext direct = flippedContext(90, 70, scale, offset);
      drawArtwork(direct);
      GraphicsContext cached = flippedContext(90, 70, scale, offset);
      ASSERT_TRUE(drawLayer(cached, "identical"));
      // Drawn a second time from the cache.
      GraphicsContext again = flippedContext(90, 70, scale, offset);
      ASSERT_TRUE(drawLayer(again, "identical"));
      EXPECT_EQ(test::compareImages(direct.image(), cached.image(), 1), "") << scale;
      EXPECT_EQ(test::compareImages(direct.image(), again.image(), 0), "") << scale;
    }
  }
}

TEST_F(CachedLayerTest, KeyedByTransformAndSubpixelPhase) {
  RasterImageCache& cache = RasterImageCache::shared();
  const int before = cache.count();
  GraphicsContext zoomOne = flippedContext(90, 70, 1, {});
  ASSERT_TRUE(drawLayer(zoomOne, "keys"));
  GraphicsContext zoomTwo = flippedContext(90, 70, 2, {});
  ASSERT_TRUE(drawLayer(zoomTwo, "keys"));
  EXPECT_EQ(cache.count(), before + 2);
  // Whole device pixels further: the same entry, the same pixels moved.
  GraphicsContext moved = flippedContext(90, 70, 1, {5, 3});
  ASSERT_TRUE(drawLayer(moved, "keys"));
  EXPECT_EQ(cache.count(), before + 2);
  EXPECT_EQ(moved.image().pixel(25, 18), zoomOne.image().pixel(20, 15));
  // Half a pixel further: a new phase, a new entry.
  GraphicsContext half = flippedContext(90, 70, 1, {0.5, 0});
  ASSERT_TRUE(drawLayer(half, "keys"));
  EXPECT_EQ(cache.count(), before + 3);
}

TEST_F(CachedLayerTest, ContentDrawsNestedLayersDirectly) {
  GraphicsContext context = flippedContext(60, 40, 1, {});
  std::optional<bool> seen;
  ASSERT_TRUE(CompositionRenderer::drawCachedLayer(
      "nested", BlendMode::normal, std::string("nested-key"), context,
      [&](GraphicsContext&) { seen = RenderThreadState::previewArtworkEnabled(); }, layerRect));
  EXPECT_EQ(seen, std::optional<bool>(false));
  EXPECT_EQ(RenderThreadState::previewArtworkEnabled(), std::optional<bool>(true));
}

}  // namespace
}  // namespace quillmark
