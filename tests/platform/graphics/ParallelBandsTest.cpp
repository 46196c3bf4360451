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

TEST(ParallelBandsTest, BandsBlockedOnLaterOnesLendTheirThreads) {
  // As many bands wait as there are threads, for bands after them: only
  // threads standing in for the waiting ones can run those.
  const int threads = threadCount();
  if (threads < 2) GTEST_SKIP() << "one thread: bands run in turn";
  std::mutex mutex;
  std::condition_variable changed;
  int later = 0;
  bool gaveUp = false;
  // Calls of their own that the stand-ins make are seen through even once
  // the waiting bands have gone on.
  std::atomic<int> inner = 0;
  forEachBand(2 * threads, [&](int band) {
    if (band >= threads) {
      {
        std::lock_guard lock(mutex);
        ++later;
        changed.notify_all();
      }
      forEachBand(100, [&](int) {
        std::this_thread::sleep_for(std::chrono::microseconds(100));
        ++inner;
      });
      return;
    }
    waitBlocked([&] {
      std::unique_lock lock(mutex);
      if (!changed.wait_for(lock, std::chrono::seconds(20), [&] { return later == threads; })) {
        gaveUp = true;
      }
    });
  });
  EXPECT_FALSE(gaveUp);
  EXPECT_EQ(later, threads);
  EXPECT_EQ(inner, 100 * threads);
}

TEST(ParallelBandsTest, AThreadWaitingAwakeWorksBandsOfCallsFromBandsBesideIt) {
  // Every thread holds a band; one band's call has a band of its own that
  // another thread must do while the first holds the caller. Only the
  // bands beside it, waiting awake, can take it up.
  const int threads = threadCount();
  if (threads < 2) GTEST_SKIP() << "one thread: bands run in turn";
  using namespace std::chrono_literals;
  std::atomic<int> arrived = 0;
  std::atomic<bool> helped = false;
  std::atomic<bool> innerDone = false;
  std::atomic<int> waitedInVain = 0;
  forEachBand(threads, [&](int) {
    const int place = arrived++;
    if (!helpUntil([&] { return arrived.load() == threads; }, 20s)) ++waitedInVain;
    if (place > 0) {
      if (!helpUntil([&] { return innerDone.load(); }, 20s)) ++waitedInVain;
      return;
    }
    const std::thread::id caller = std::this_thread::get_id();
    forEachBand(2, [&](int) {
      if (std::this_thread::get_id() != caller) {
        helped = true;
        return;
      }
      if (!helpUntil([&] { return helped.load(); }, 20s)) ++waitedInVain;
    });
    innerDone = true;
  });
  EXPECT_TRUE(helped);
  EXPECT_EQ(waitedInVain, 0);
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

}  // namespace
}  // namespace quillmark::raster
