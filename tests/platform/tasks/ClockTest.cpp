#include "platform/tasks/CancellationError.h"
#include "platform/tasks/CancellationSource.h"
#include "platform/tasks/Clock.h"
#include "platform/tasks/Sleep.h"
#include "platform/tasks/SystemClock.h"
#include "platform/tasks/Task.h"
#include "platform/tasks/TestClock.h"
#include "platform/tasks/TestLoop.h"
#include "platform/tasks/Timer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace quillmark {
namespace {

using namespace std::chrono_literals;

Clock::Duration elapsed(const TestClock& clock) {
  return clock.now().time_since_epoch();
}

TEST(TestClock, FiresByDeadlineThenSchedulingOrderAndNeverEarly) {
  TestClock clock;
  std::vector<std::string> fired;
  struct Row {
    Clock::Duration delay;
    std::string name;
  };
  const Row rows[] = {{300ms, "c"}, {100ms, "a"}, {200ms, "b1"}, {200ms, "b2"}, {0ms, "now"}};
  for (const auto& row : rows) {
    clock.schedule(clock.now() + row.delay, [&fired, &clock, row] {
      EXPECT_EQ(elapsed(clock), row.delay) << row.name << " fired at the wrong time";
      fired.push_back(row.name);
    });
  }
  Clock::TimerId dropped = clock.schedule(clock.now() + 150ms, [&] { fired.push_back("dropped"); });
  clock.cancel(dropped);
  EXPECT_EQ(clock.pendingTimerCount(), 5u);

  clock.advance(99ms);
  EXPECT_EQ(fired, (std::vector<std::string>{"now"}));
  clock.advance(1ms);
  EXPECT_EQ(fired, (std::vector<std::string>{"now", "a"}));
  clock.advance(199ms);
  EXPECT_EQ(fired, (std::vector<std::string>{"now", "a", "b1", "b2"}));
  EXPECT_EQ(clock.nextDeadline(), clock.now() + 1ms);
  clock.advance(10s);
  EXPECT_EQ(fired, (std::vector<std::string>{"now", "a", "b1", "b2", "c"}));
  EXPECT_EQ(elapsed(clock), 10299ms);
  EXPECT_EQ(clock.pendingTimerCount(), 0u);

  // Time never runs backwards.
  clock.advance(-5s);
  EXPECT_EQ(elapsed(clock), 10299ms);
}

TEST(TestClock, FiresTimersThatFiredTimersScheduleWithinTheSameAdvance) {
  TestClock clock;
  std::vector<Clock::Duration> firedAt;
  clock.schedule(clock.now() + 100ms, [&] {
    firedAt.push_back(elapsed(clock));
    clock.schedule(clock.now() + 50ms, [&] { firedAt.push_back(elapsed(clock)); });
  });
  clock.advance(200ms);
  EXPECT_EQ(firedAt, (std::vector<Clock::Duration>{100ms, 150ms}));
}

TEST(DurationFromSeconds, GuardsNonFiniteAndOutOfRangeValues) {
  struct Row {
    double seconds;
    Clock::Duration expected;
  };
  const Row rows[] = {
      {0.25, 250ms},
      {2, 2s},
      {0, Clock::Duration::zero()},
      {-1, Clock::Duration::zero()},
      {std::nan(""), Clock::Duration::zero()},
      {-std::numeric_limits<double>::infinity(), Clock::Duration::zero()},
      {std::numeric_limits<double>::infinity(), Clock::Duration::max()},
      {1e300, Clock::Duration::max()},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(durationFromSeconds(row.seconds), row.expected) << row.seconds;
  }
  EXPECT_DOUBLE_EQ(secondsFromDuration(1500ms), 1.5);
  EXPECT_EQ(saturatingAdd(Clock::TimePoint(1s), Clock::Duration::max()), Clock::TimePoint::max());
}

TEST(Sleep, WakesExactlyAtItsDeadlineOnTheTestClock) {
  TestLoop loop;
  const auto start = loop.clock().now();
  Clock::TimePoint wokeAt;
  bool woke = false;
  startTask([&](CancellationToken token) -> Task<> {
    co_await sleepFor(250ms, token);
    wokeAt = Clock::current().now();
    woke = true;
  });

  loop.advance(249ms);
  EXPECT_FALSE(woke);
  EXPECT_EQ(loop.clock().pendingTimerCount(), 1u);
  loop.advance(1ms);
  EXPECT_TRUE(woke);
  EXPECT_EQ(wokeAt, start + 250ms);
}

TEST(Sleep, CancelledSleepWakesWithCancellationWithoutTimePassing) {
  TestLoop loop;
  enum class Outcome { pending, slept, cancelled };
  Outcome outcome = Outcome::pending;
  auto task = startTask([&](CancellationToken token) -> Task<> {
    try {
      co_await sleepFor(10s, token);
      outcome = Outcome::slept;
    } catch (const CancellationError&) {
      outcome = Outcome::cancelled;
    }
  });
  loop.advance(1s);
  ASSERT_EQ(outcome, Outcome::pending);

  task.cancel();
  loop.runUntilIdle();
  EXPECT_EQ(outcome, Outcome::cancelled);
  EXPECT_EQ(loop.clock().pendingTimerCount(), 0u) << "the cancelled sleep left its timer behind";
  EXPECT_EQ(elapsed(loop.clock()), 1s);

  loop.advance(20s);
  EXPECT_EQ(outcome, Outcome::cancelled);
}

TEST(Sleep, DebounceRestartedByABurstRunsOnceAfterTheLast) {
  // The shape of a debounced save: every change cancels the waiting task and
  // starts a new one that sleeps 0.25 s.
  TestLoop loop;
  std::vector<Clock::Duration> savedAt;
  TaskHandle<> pending;
  auto scheduleSave = [&] {
    pending.cancel();
    pending = startTask([&](CancellationToken token) -> Task<> {
      try {
        co_await sleepFor(durationFromSeconds(0.25), token);
      } catch (const CancellationError&) {
        co_return;
      }
      savedAt.push_back(elapsed(loop.clock()));
    });
  };

  for (int change = 0; change < 4; ++change) {
    scheduleSave();
    loop.advance(100ms);
  }
  EXPECT_TRUE(savedAt.empty());
  loop.advance(149ms);
  EXPECT_TRUE(savedAt.empty());
  loop.advance(1ms);
  EXPECT_EQ(savedAt, (std::vector<Clock::Duration>{550ms}));
  loop.advance(5s);
  EXPECT_EQ(savedAt.size(), 1u);
}

TEST(Timer, RepeatsOnItsRhythmAndMayStopItselfFromItsCallback) {
  TestLoop loop;
  Timer poll;
  std::vector<Clock::Duration> firedAt;
  poll.start(500ms, TimerMode::repeating, [&] {
    firedAt.push_back(elapsed(loop.clock()));
    if (firedAt.size() == 3) poll.stop();
  });
  EXPECT_TRUE(poll.isActive());
  loop.advance(1200ms);
  EXPECT_EQ(firedAt, (std::vector<Clock::Duration>{500ms, 1000ms}));
  loop.advance(10s);
  EXPECT_EQ(firedAt, (std::vector<Clock::Duration>{500ms, 1000ms, 1500ms}));
  EXPECT_FALSE(poll.isActive());
}

TEST(Timer, SingleShotFiresOnceAndRestartPostponesIt) {
  TestLoop loop;
  Timer once;
  std::vector<Clock::Duration> firedAt;
  auto record = [&] { firedAt.push_back(elapsed(loop.clock())); };
  once.start(300ms, TimerMode::singleShot, record);
  loop.advance(200ms);
  once.start(300ms, TimerMode::singleShot, record);
  loop.advance(299ms);
  EXPECT_TRUE(firedAt.empty());
  loop.advance(1ms);
  EXPECT_EQ(firedAt, (std::vector<Clock::Duration>{500ms}));
  EXPECT_FALSE(once.isActive());
  loop.advance(5s);
  EXPECT_EQ(firedAt.size(), 1u);

  {
    Timer destroyed;
    destroyed.start(100ms, TimerMode::singleShot, record);
  }
  loop.advance(1s);
  EXPECT_EQ(firedAt.size(), 1u) << "a destroyed timer fired";
}

TEST(SystemClock, SleepsOnTheRealLoopForAtLeastItsDuration) {
  SystemClock& clock = SystemClock::instance();
  const auto start = clock.now();
  auto task = startTask([&](CancellationToken token) -> Task<Clock::TimePoint> {
    co_await sleepFor(clock, 20ms, token);
    co_return clock.now();
  });
  const Clock::TimePoint woke = QCoro::waitFor(task.value());
  EXPECT_GE(woke - start, 20ms);
}

TEST(SystemClock, CancellationEndsARealSleepEarly) {
  SystemClock& clock = SystemClock::instance();
  CancellationSource source;
  auto task = startTask(source.token(), [&](CancellationToken token) -> Task<bool> {
    try {
      co_await sleepFor(clock, 1h, token);
    } catch (const CancellationError&) {
      co_return true;
    }
    co_return false;
  });
  runOnMainThread([source] { source.cancel(); });
  EXPECT_TRUE(QCoro::waitFor(task.value()));
}

}  // namespace
}  // namespace quillmark
