#include "platform/graphics/ParallelBands.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace quillmark::raster {
namespace {

TEST(ParallelBandsTest, EveryBandRunsOnceAndAllAreDoneOnReturn) {
  for (const int count : {0, 1, 3, 8, 40}) {
    SCOPED_TRACE(count);
    std::vector<std::atomic<int>> runs(std::size_t(count) + 1);
    forEachBand(count, [&](int band) { ++runs[std::size_t(band)]; });
    for (int band = 0; band < count; ++band) EXPECT_EQ(runs[std::size_t(band)], 1) << band;
    EXPECT_EQ(runs[std::size_t(count)], 0);
  }
}

TEST(ParallelBandsTest, BandsWithinBandsAndCallsFromManyThreadsFinish) {
  // Calls from several threads at once, each band making a call of its own:
  // with every core busy the callers work their own bands.
  std::atomic<int> total = 0;
  std::vector<std::thread> callers;
  for (int caller = 0; caller < 6; ++caller) {
    callers.emplace_back(
        [&] { forEachBand(5, [&](int) { forEachBand(4, [&](int) { ++total; }); }); });
  }
  for (std::thread& caller : callers) caller.join();
  EXPECT_EQ(total, 6 * 5 * 4);
}

TEST(ParallelBandsTest, AFailingBandIsPassedOnToTheCaller) {
  std::atomic<int> finished = 0;
  EXPECT_THROW(forEachBand(16,
                           [&](int band) {
                             if (band == 3) throw std::runtime_error("band failed");
                             ++finished;
                           }),
               std::runtime_error);
  EXPECT_LT(finished, 16);
  // The pool is fit for use afterwards.
  std::atomic<int> runs = 0;
  forEachBand(8, [&](int) { ++runs; });
  EXPECT_EQ(runs, 8);
}

TEST(ParallelBandsTest, BandsCutTheAreaIntoRowsWithoutGapOrOverlap) {
  const QRect area(-7, 13, 3000, 2001);
  const int count = 7;
  int next = area.top();
  for (int index = 0; index < count; ++index) {
    const QRect part = band(area, index, count);
    EXPECT_EQ(part.left(), area.left());
    EXPECT_EQ(part.width(), area.width());
    EXPECT_EQ(part.top(), next);
    next = part.bottom() + 1;
  }
  EXPECT_EQ(next, area.bottom() + 1);
  // Small areas are not worth more than one band.
  EXPECT_EQ(bandCount(QRect(0, 0, 100, 100)), 1);
  EXPECT_EQ(bandCount(QRect()), 0);
  EXPECT_GE(bandCount(QRect(0, 0, 3000, 2000)), 1);
}

// A band must be worth more than waking a core for it: a pass of a few
// hundred thousand pixels stays on its caller's thread, a screenful is split.
TEST(ParallelBandsTest, APassIsSplitOnlyWhereEachBandRepaysWakingACore) {
  const int before = threadCount();
  setThreadCount(8);
  EXPECT_EQ(bandCount(QRect(0, 0, 400, 400)), 1);
  EXPECT_EQ(bandCount(QRect(0, 0, 720, 400)), 2);
  EXPECT_EQ(bandCount(QRect(0, 0, 2560, 1440)), 24);
  setThreadCount(before);
}

}  // namespace
}  // namespace quillmark::raster
