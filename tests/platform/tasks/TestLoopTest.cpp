#include "platform/tasks/CancellationError.h"
#include "platform/tasks/Completion.h"
#include "platform/tasks/SerialExecutor.h"
#include "platform/tasks/Sleep.h"
#include "platform/tasks/Task.h"
#include "platform/tasks/TestLoop.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace quillmark {
namespace {

using namespace std::chrono_literals;

TEST(TestLoop, HoldsATaskAtEachSleepUntilTheTestReleasesIt) {
  TestLoop loop;
  std::vector<std::string> stages;
  startTask([&](CancellationToken token) -> Task<> {
    stages.push_back("started");
    co_await sleepFor(100ms, token);
    stages.push_back("first wait over");
    co_await sleepFor(300ms, token);
    stages.push_back("second wait over");
  });

  loop.runUntilIdle();
  EXPECT_EQ(stages, (std::vector<std::string>{"started"}));
  EXPECT_EQ(loop.clock().pendingDeadlines(),
            (std::vector<Clock::TimePoint>{Clock::TimePoint(100ms)}));

  ASSERT_TRUE(loop.advanceToNextTimer());
  EXPECT_EQ(stages.back(), "first wait over");
  EXPECT_EQ(loop.clock().now(), Clock::TimePoint(100ms));
  EXPECT_EQ(loop.clock().nextDeadline(), Clock::TimePoint(400ms));

  ASSERT_TRUE(loop.advanceToNextTimer());
  EXPECT_EQ(stages.back(), "second wait over");
  EXPECT_FALSE(loop.advanceToNextTimer());
}

TEST(TestLoop, StepsOneResumptionAtATime) {
  TestLoop loop;
  SerialExecutor executor("com.example.tests.step");
  std::vector<std::string> stages;
  auto task = startTask([&](CancellationToken token) -> Task<> {
    stages.push_back("started");
    int value = co_await executor.run([] { return 3; });
    stages.push_back("actor answered " + std::to_string(value));
    try {
      co_await sleepFor(1h, token);
    } catch (const CancellationError&) {
      stages.push_back("cancelled");
    }
  });

  EXPECT_EQ(loop.queuedJobCount(), 1u);
  EXPECT_TRUE(stages.empty());
  ASSERT_TRUE(loop.step());
  EXPECT_EQ(stages, (std::vector<std::string>{"started"}));

  // Waits for the actor's answer, then resumes the task up to its sleep.
  ASSERT_TRUE(loop.step());
  EXPECT_EQ(stages.back(), "actor answered 3");
  EXPECT_FALSE(loop.step());

  task.cancel();
  EXPECT_EQ(loop.queuedJobCount(), 1u) << "the wake-up of the cancelled sleep is queued";
  EXPECT_EQ(stages.back(), "actor answered 3");
  ASSERT_TRUE(loop.step());
  EXPECT_EQ(stages.back(), "cancelled");
  EXPECT_TRUE(task.isFinished());
}

TEST(TestLoop, RunsZeroDelayTimersWithoutMovingTime) {
  TestLoop loop;
  bool fired = false;
  loop.clock().schedule(loop.clock().now(), [&] { fired = true; });
  loop.runUntilIdle();
  EXPECT_TRUE(fired);
  EXPECT_EQ(loop.clock().now(), Clock::TimePoint());
}

// A reply raced against a timer, as a call with a time limit does it: the
// first to finish decides, and the other is cancelled.
TEST(TestLoop, TimesOutExactlyAtTheLimit) {
  TestLoop loop;
  struct Timeout : std::runtime_error {
    Timeout() : std::runtime_error("timed out") {}
  };
  Completion<std::string> reply;
  Completion<std::string> outcome;
  TaskHandle<> waiter;
  TaskHandle<> timer;
  auto call = startTask([&](CancellationToken token) -> Task<std::string> {
    waiter = startTask(token, [&](CancellationToken) -> Task<> {
      std::string answer = co_await reply.wait();
      outcome.succeed(answer);
    });
    timer = startTask(token, [&](CancellationToken timerToken) -> Task<> {
      co_await sleepFor(durationFromSeconds(10), timerToken);
      outcome.fail(Timeout());
    });
    try {
      std::string result = co_await outcome.wait();
      timer.cancel();
      co_return result;
    } catch (...) {
      waiter.cancel();
      throw;
    }
  });

  loop.advance(9999ms);
  EXPECT_FALSE(call.isFinished());
  loop.advance(1ms);
  ASSERT_TRUE(call.isFinished());
  EXPECT_TRUE(waiter.isCancelled());
  std::string error;
  startTask([&]() -> Task<> {
    try {
      co_await call.value();
    } catch (const Timeout& timeout) {
      error = timeout.what();
    }
  });
  loop.runUntilIdle();
  EXPECT_EQ(error, "timed out");

  // A late reply changes nothing.
  EXPECT_TRUE(reply.succeed("late"));
  loop.runUntilIdle();
  EXPECT_FALSE(outcome.succeed("again"));
}

}  // namespace
}  // namespace quillmark
