#include "platform/tasks/Background.h"
#include "platform/tasks/MainThread.h"
#include "platform/tasks/SerialExecutor.h"
#include "platform/tasks/Task.h"
#include "platform/tasks/TestLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace quillmark {
namespace {

TEST(SerialExecutor, RunsWorkOneAtATimeInPostingOrderFromManyThreads) {
  TestLoop loop;
  SerialExecutor executor("com.example.tests.serial");
  constexpr int kThreads = 4;
  constexpr int kPerThread = 400;

  // Touched only on the executor, like an actor's state.
  std::vector<std::pair<int, int>> log;
  std::atomic<int> inside{0};
  std::atomic<bool> overlapped{false};
  std::atomic<bool> offWorker{false};

  std::vector<std::thread> posters;
  for (int thread = 0; thread < kThreads; ++thread) {
    posters.emplace_back([&, thread] {
      for (int sequence = 0; sequence < kPerThread; ++sequence) {
        executor.post([&, thread, sequence] {
          if (inside.fetch_add(1) != 0) overlapped = true;
          if (!executor.isCurrent()) offWorker = true;
          log.emplace_back(thread, sequence);
          inside.fetch_sub(1);
        });
      }
    });
  }
  for (auto& poster : posters) poster.join();

  std::vector<std::pair<int, int>> result;
  startTask([&]() -> Task<> { result = co_await executor.run([&] { return log; }); });
  loop.runUntilIdle();

  EXPECT_FALSE(overlapped);
  EXPECT_FALSE(offWorker);
  ASSERT_EQ(result.size(), static_cast<std::size_t>(kThreads * kPerThread));
  std::vector<int> next(kThreads, 0);
  for (const auto& [thread, sequence] : result) {
    ASSERT_EQ(sequence, next[thread]) << "posts of thread " << thread << " ran out of order";
    ++next[thread];
  }
}

TEST(SerialExecutor, DeliversResultsAndErrorsOnTheMainThread) {
  TestLoop loop;
  SerialExecutor executor("com.example.tests.results");
  struct Seen {
    bool workOnExecutor = false;
    bool workOffMain = false;
    bool resumedOnMain = false;
    int value = 0;
    std::string error;
  } seen;

  startTask([&]() -> Task<> {
    seen.value = co_await executor.run([&] {
      seen.workOnExecutor = executor.isCurrent();
      seen.workOffMain = !isMainThread();
      return 5;
    });
    seen.resumedOnMain = isMainThread();
    try {
      co_await executor.run([]() -> int { throw std::runtime_error("disk full"); });
    } catch (const std::runtime_error& error) {
      seen.error = error.what();
    }
  });
  loop.runUntilIdle();

  EXPECT_TRUE(seen.workOnExecutor);
  EXPECT_TRUE(seen.workOffMain);
  EXPECT_TRUE(seen.resumedOnMain);
  EXPECT_EQ(seen.value, 5);
  EXPECT_EQ(seen.error, "disk full");
}

TEST(SerialExecutor, FinishesPostedWorkBeforeItGoes) {
  std::vector<int> done;
  {
    SerialExecutor executor("com.example.tests.drain");
    for (int index = 0; index < 50; ++index) {
      executor.post([&done, index] {
        std::this_thread::yield();
        done.push_back(index);
      });
    }
  }
  ASSERT_EQ(done.size(), 50u);
  for (int index = 0; index < 50; ++index) EXPECT_EQ(done[index], index);
}

TEST(SerialExecutor, RunPassesArgumentsIncludingMoveOnlyOnes) {
  TestLoop loop;
  SerialExecutor executor("com.example.tests.arguments");
  auto input = std::make_unique<int>(20);
  auto shared = std::make_shared<std::string>("shared");
  std::unique_ptr<int> output;
  std::string joined;
  startTask([&]() -> Task<> {
    output = co_await executor.run(
        [](std::unique_ptr<int> owned) { return std::make_unique<int>(*owned + 1); },
        std::move(input));
    auto join = [prefix = std::string("with ")](const std::shared_ptr<std::string>& value) {
      return prefix + *value;
    };
    joined = co_await executor.run(join, shared);
  });
  loop.runUntilIdle();
  ASSERT_TRUE(output);
  EXPECT_EQ(*output, 21);
  EXPECT_EQ(joined, "with shared");
  EXPECT_EQ(shared.use_count(), 1) << "a copy of the argument was lost or destroyed twice";
}

TEST(SerialExecutor, RefusesTemporariesThatTheCompilerWouldDestroyTwice) {
  auto capturing = [text = std::string("x")] { return text; };
  auto byReference = [&capturing] { return capturing(); };
  struct Record {
    std::string name;
  };
  static_assert(!detail::safeAwaitedFunction<decltype(capturing)>);
  static_assert(detail::safeAwaitedFunction<decltype(capturing)&>);
  static_assert(detail::safeAwaitedFunction<decltype(byReference)>);
  static_assert(!detail::safeAwaitedArgument<Record>);
  static_assert(detail::safeAwaitedArgument<Record&>);
  static_assert(detail::safeAwaitedArgument<std::string>);
  static_assert(detail::safeAwaitedArgument<std::unique_ptr<int>>);
}

TEST(Background, RunsOffTheMainThreadAndResumesOnIt) {
  TestLoop loop;
  bool workOffMain = false;
  bool resumedOnMain = false;
  int value = 0;
  startTask([&]() -> Task<> {
    value = co_await runInBackground([&] {
      workOffMain = !isMainThread();
      return 9;
    });
    resumedOnMain = isMainThread();
  });
  loop.runUntilIdle();
  EXPECT_TRUE(workOffMain);
  EXPECT_TRUE(resumedOnMain);
  EXPECT_EQ(value, 9);
}

}  // namespace
}  // namespace quillmark
