#include "platform/text/LruCache.h"

#include <gtest/gtest.h>

#include <string>

namespace quillmark {
namespace {

TEST(LruCacheTest, EvictsTheLeastRecentlyUsedByCountAndCost) {
  LruCache<std::string, int> cache(3, 100);
  cache.insert("a", 1, 10);
  cache.insert("b", 2, 10);
  cache.insert("c", 3, 10);
  EXPECT_EQ(cache.find("a"), 1);  // a is now the most recent
  cache.insert("d", 4, 10);
  EXPECT_FALSE(cache.find("b").has_value());
  EXPECT_EQ(cache.count(), 3u);

  // Over the count c goes, then over the cost a; d, more recent, stays.
  cache.insert("e", 5, 85);
  EXPECT_EQ(cache.find("e"), 5);
  EXPECT_LE(cache.totalCost(), 100u);
  EXPECT_FALSE(cache.find("a").has_value());
  EXPECT_EQ(cache.find("c"), std::nullopt);
  EXPECT_EQ(cache.find("d"), 4);
}

TEST(LruCacheTest, ReplacesEntriesAndRefusesOversizedOnes) {
  LruCache<std::string, int> cache(4, 50);
  cache.insert("a", 1, 20);
  cache.insert("a", 2, 30);
  EXPECT_EQ(cache.find("a"), 2);
  EXPECT_EQ(cache.totalCost(), 30u);
  cache.insert("huge", 3, 51);
  EXPECT_FALSE(cache.find("huge").has_value());
  EXPECT_EQ(cache.find("a"), 2);
  cache.clear();
  EXPECT_EQ(cache.count(), 0u);
  EXPECT_EQ(cache.totalCost(), 0u);
}

}  // namespace
}  // namespace quillmark
