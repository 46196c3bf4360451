#include "platform/tasks/CancellationError.h"
#include "platform/tasks/Completion.h"
#include "platform/tasks/MainThread.h"
#include "platform/tasks/Sleep.h"
#include "platform/tasks/Task.h"
#include "platform/tasks/TestLoop.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace quillmark {
namespace {

using namespace std::chrono_literals;

TEST(Task, StartsFromTheLoopNotInsideTheCall) {
  TestLoop loop;
  std::vector<std::string> events;
  auto task = startTask([&]() -> Task<int> {
    events.push_back("body");
    co_return 7;
  });
  events.push_back("after start");
  EXPECT_FALSE(task.isFinished());
  loop.runUntilIdle();
  EXPECT_EQ(events, (std::vector<std::string>{"after start", "body"}));
  EXPECT_TRUE(task.isFinished());

  int value = 0;
  startTask([&]() -> Task<> { value = co_await task.value(); });
  loop.runUntilIdle();
  EXPECT_EQ(value, 7);
}

TEST(Task, CancellationReachesAChildStartedWithTheTaskToken) {
  TestLoop loop;
  std::vector<std::string> events;
  TaskHandle<> child;
  auto parent = startTask([&](CancellationToken token) -> Task<> {
    child = startTask(token, [&](CancellationToken childToken) -> Task<> {
      try {
        co_await sleepFor(1h, childToken);
        events.push_back("child slept");
      } catch (const CancellationError&) {
        events.push_back("child cancelled");
        throw;
      }
    });
    try {
      co_await child.value();
    } catch (const CancellationError&) {
      events.push_back("parent saw the child's cancellation");
    }
  });
  loop.advance(1s);
  ASSERT_TRUE(child.isValid());
  EXPECT_FALSE(child.isCancelled());

  parent.cancel();
  loop.runUntilIdle();
  EXPECT_TRUE(child.isCancelled());
  EXPECT_EQ(events,
            (std::vector<std::string>{"child cancelled", "parent saw the child's cancellation"}));
  EXPECT_TRUE(parent.isFinished());
}

TEST(Task, CancellingAChildLeavesTheParentRunning) {
  TestLoop loop;
  bool parentWoke = false;
  TaskHandle<> child;
  auto parent = startTask([&](CancellationToken token) -> Task<> {
    child = startTask(
        token, [](CancellationToken childToken) -> Task<> { co_await sleepFor(1h, childToken); });
    co_await sleepFor(2s, token);
    parentWoke = true;
  });
  loop.runUntilIdle();
  child.cancel();
  loop.advance(2s);
  EXPECT_FALSE(parent.isCancelled());
  EXPECT_TRUE(parentWoke);
}

TEST(Task, CancelledBeforeItStartsRunsWithACancelledToken) {
  TestLoop loop;
  bool cancelledAtStart = false;
  bool reachedAfterSleep = false;
  auto task = startTask([&](CancellationToken token) -> Task<> {
    cancelledAtStart = token.isCancelled();
    co_await sleepFor(1s, token);
    reachedAfterSleep = true;
  });
  task.cancel();
  loop.runUntilIdle();
  EXPECT_TRUE(cancelledAtStart);
  EXPECT_FALSE(reachedAfterSleep);
  EXPECT_TRUE(task.isFinished());
  EXPECT_EQ(loop.clock().pendingTimerCount(), 0u);

  bool rethrown = false;
  startTask([&]() -> Task<> {
    try {
      co_await task.value();
    } catch (const CancellationError&) {
      rethrown = true;
    }
  });
  loop.runUntilIdle();
  EXPECT_TRUE(rethrown);
}

TEST(Task, EveryAwaiterGetsTheValueOrTheError) {
  TestLoop loop;
  auto producer = startTask([](CancellationToken token) -> Task<std::string> {
    co_await sleepFor(1s, token);
    co_return "ready";
  });
  auto failing = startTask([]() -> Task<int> {
    throw std::runtime_error("broken");
    co_return 0;
  });
  std::vector<std::string> seen;
  for (int index = 0; index < 3; ++index) {
    startTask([&]() -> Task<> { seen.push_back(co_await producer.value()); });
  }
  startTask([&]() -> Task<> {
    try {
      co_await failing.value();
    } catch (const std::runtime_error& error) {
      seen.push_back(error.what());
    }
  });
  loop.runUntilIdle();
  EXPECT_EQ(seen, (std::vector<std::string>{"broken"}));
  loop.advance(1s);
  EXPECT_EQ(seen, (std::vector<std::string>{"broken", "ready", "ready", "ready"}));
}

TEST(Task, MoveOnlyCapturesLiveAsLongAsTheBody) {
  TestLoop loop;
  auto owned = std::make_unique<int>(41);
  auto task = startTask([owned = std::move(owned)](CancellationToken token) -> Task<int> {
    co_await sleepFor(1s, token);
    co_return *owned + 1;
  });
  loop.advance(1s);
  int value = 0;
  startTask([&]() -> Task<> { value = co_await task.value(); });
  loop.runUntilIdle();
  EXPECT_EQ(value, 42);
}

TEST(Completion, FirstDeliveryFromAnyThreadWinsAndResumesOnTheMainThread) {
  TestLoop loop;
  Completion<std::string> reply;
  std::string received;
  bool resumedOnMain = false;
  startTask([&]() -> Task<> {
    received = co_await reply.wait();
    resumedOnMain = isMainThread();
  });
  loop.runUntilIdle();
  EXPECT_TRUE(received.empty());

  std::vector<std::thread> reporters;
  std::atomic<int> winners{0};
  for (int index = 0; index < 4; ++index) {
    reporters.emplace_back([&, index] {
      if (reply.succeed("reply " + std::to_string(index))) ++winners;
    });
  }
  for (auto& thread : reporters) thread.join();
  EXPECT_FALSE(reply.fail(std::runtime_error("late")));
  loop.runUntilIdle();
  EXPECT_EQ(winners.load(), 1);
  EXPECT_EQ(received.rfind("reply ", 0), 0u);
  EXPECT_TRUE(resumedOnMain);
}

TEST(MainThread, RunsJobsQueuedFromOtherThreadsInOrderOnTheRealLoop) {
  std::vector<int> order;
  bool allOnMain = true;
  Completion<> done;
  std::thread poster([&] {
    for (int index = 0; index < 5; ++index) {
      runOnMainThread([&, index] {
        order.push_back(index);
        allOnMain = allOnMain && isMainThread();
      });
    }
    runOnMainThread([done] { done.succeed(); });
  });
  QCoro::waitFor(startTask([&]() -> Task<> { co_await done.wait(); }).value());
  poster.join();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_TRUE(allOnMain);
}

}  // namespace
}  // namespace quillmark
