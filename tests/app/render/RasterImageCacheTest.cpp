#include "app/model/ImageRef.h"
#include "app/render/RasterImageCache.h"

#include <gtest/gtest.h>

namespace quillmark {
namespace {

// 16 x 16 ARGB32: 1024 bytes.
QImage tile(QColor color = Qt::red) {
  QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
  image.fill(color);
  return image;
}

TEST(RasterImageCacheTest, SourceIsMatchedBySerialNeverByPixels) {
  RasterImageCache cache(1 << 20, 8);
  const ImageRef first = ImageRef::make(tile(Qt::blue));
  const ImageRef twin = ImageRef::make(tile(Qt::blue));  // equal pixels, another image
  ASSERT_NE(first.serial(), twin.serial());
  cache.insert(tile(), "derived", first.serial());
  cache.insert(tile(Qt::green), "plain");

  EXPECT_TRUE(cache.image("derived", first.serial()));
  const ImageRef copy = first;  // copies are the same image
  EXPECT_TRUE(cache.image("derived", copy.serial()));
  EXPECT_FALSE(cache.image("derived", twin.serial()));
  EXPECT_FALSE(cache.image("derived"));
  // A miss leaves the entry in place.
  EXPECT_TRUE(cache.contains("derived"));
  // Without a source at insertion any lookup finds it.
  EXPECT_TRUE(cache.image("plain"));
  EXPECT_TRUE(cache.image("plain", twin.serial()));
  EXPECT_FALSE(cache.image("absent"));
}

TEST(RasterImageCacheTest, CostsBytesAndReplacesUnderTheSameKey) {
  RasterImageCache cache(4096, 8);
  cache.insert(tile(), "a");
  cache.insert(tile(), "b");
  EXPECT_EQ(cache.bytes(), 2048);
  cache.insert(tile(Qt::green), "a");
  EXPECT_EQ(cache.bytes(), 2048);
  EXPECT_EQ(cache.count(), 2);
  EXPECT_EQ(cache.image("a")->pixelColor(0, 0), QColor(Qt::green));
  // Too large for the whole budget: not stored, the others untouched.
  QImage large(64, 64, QImage::Format_ARGB32_Premultiplied);
  cache.insert(large, "large");
  EXPECT_FALSE(cache.contains("large"));
  EXPECT_EQ(cache.count(), 2);
  EXPECT_FALSE(cache.reserve(4097));
}

TEST(RasterImageCacheTest, RemoveAllEmptiesTheCacheAndItWorksOnAfterwards) {
  RasterImageCache cache(4096, 8);
  cache.insert(tile(), "a");
  cache.insert(tile(), "b");
  const QImage held = *cache.image("a");
  cache.removeAll();
  EXPECT_EQ(cache.count(), 0);
  EXPECT_EQ(cache.bytes(), 0);
  EXPECT_FALSE(cache.image("a"));
  // An image handed out before stays whole.
  EXPECT_EQ(held.pixelColor(0, 0), QColor(Qt::red));
  // The whole budget is free again, and order and costs start afresh.
  cache.insert(tile(), "c");
  for (const char* key : {"d", "e", "f"}) cache.insert(tile(), key);
  EXPECT_EQ(cache.count(), 4);
  EXPECT_EQ(cache.bytes(), 4096);
  cache.insert(tile(), "g");
  EXPECT_FALSE(cache.contains("c"));
}

TEST(RasterImageCacheTest, InsertEvictsLeastRecentlyUsedWhateverTheFrame) {
  RasterImageCache cache(3 * 1024, 8);
  cache.insert(tile(), "a");
  cache.insert(tile(), "b");
  cache.insert(tile(), "c");
  ASSERT_TRUE(cache.image("a"));  // now b is the oldest
  cache.insert(tile(), "d");
  EXPECT_FALSE(cache.contains("b"));
  EXPECT_TRUE(cache.contains("a"));
  EXPECT_TRUE(cache.contains("c"));
  EXPECT_TRUE(cache.contains("d"));
  EXPECT_EQ(cache.bytes(), 3 * 1024);
}

TEST(RasterImageCacheTest, ReserveSparesTheCurrentAndPreviousFrame) {
  RasterImageCache cache(1 << 20, 128);
  for (int index = 0; index < 128; ++index) cache.insert(tile(), "k" + std::to_string(index));
  // All used in the current frame: nothing may go, so no room.
  EXPECT_FALSE(cache.reserve(1024));
  EXPECT_EQ(cache.count(), 128);
  cache.beginFrame();
  EXPECT_FALSE(cache.reserve(1024));  // the previous frame is spared too
  EXPECT_EQ(cache.count(), 128);
  // Insertion still evicts the oldest.
  cache.insert(tile(), "new");
  EXPECT_EQ(cache.count(), 128);
  EXPECT_FALSE(cache.contains("k0"));

  // Two frames on, entries untouched since become evictable; touched ones stay.
  cache.beginFrame();
  ASSERT_TRUE(cache.image("k5"));
  EXPECT_TRUE(cache.reserve(1024));
  EXPECT_TRUE(cache.contains("k5"));
  EXPECT_TRUE(cache.contains("new"));  // inserted in the previous frame
  EXPECT_EQ(cache.count(), 2);
  EXPECT_EQ(cache.bytes(), 2048);
}

TEST(RasterImageCacheTest, SharedInstancesHaveTheirBudgets) {
  EXPECT_EQ(RasterImageCache::shared().byteLimit(), 33'554'432);
  EXPECT_EQ(RasterImageCache::shared().countLimit(), 128);
  EXPECT_EQ(RasterImageCache::redactionPreviews().byteLimit(), 64 << 20);
  EXPECT_EQ(RasterImageCache::redactionPreviews().countLimit(), 4);
  EXPECT_EQ(RasterImageCache::bannerTextures().countLimit(), 32);
  EXPECT_EQ(RasterImageCache::bannerSymbols().countLimit(), 64);
  EXPECT_EQ(&RasterImageCache::shared(), &RasterImageCache::shared());
}

}  // namespace
}  // namespace quillmark
