#include "platform/tasks/CancellationError.h"
#include "platform/tasks/CancellationSource.h"
#include "platform/tasks/CancellationToken.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quillmark {
namespace {

TEST(Cancellation, ReachesDescendantsButNeverAncestors) {
  CancellationSource parent;
  CancellationSource child(parent.token());
  CancellationSource grandchild(child.token());
  CancellationSource sibling(parent.token());

  child.cancel();
  EXPECT_TRUE(child.isCancelled());
  EXPECT_TRUE(grandchild.isCancelled());
  EXPECT_FALSE(parent.isCancelled());
  EXPECT_FALSE(sibling.isCancelled());

  parent.cancel();
  EXPECT_TRUE(sibling.token().isCancelled());

  // Born of a cancelled parent: cancelled from the start.
  CancellationSource late(parent.token());
  EXPECT_TRUE(late.isCancelled());
}

TEST(Cancellation, ChildGoneBeforeParentIsCancelled) {
  CancellationSource parent;
  int calls = 0;
  {
    CancellationSource child(parent.token());
    auto registration = child.token().onCancel([&] { ++calls; });
  }
  parent.cancel();
  EXPECT_EQ(calls, 0);
}

TEST(Cancellation, DefaultTokenIsNeverCancelled) {
  CancellationToken none;
  EXPECT_FALSE(none.canBeCancelled());
  EXPECT_FALSE(none.isCancelled());
  EXPECT_NO_THROW(none.throwIfCancelled());
  bool called = false;
  auto registration = none.onCancel([&] { called = true; });
  EXPECT_FALSE(called);
}

TEST(Cancellation, ThrowsCancellationErrorOnceCancelled) {
  CancellationSource source;
  EXPECT_NO_THROW(source.token().throwIfCancelled());
  source.cancel();
  EXPECT_THROW(source.token().throwIfCancelled(), CancellationError);

  std::exception_ptr error;
  try {
    source.token().throwIfCancelled();
  } catch (...) {
    error = std::current_exception();
  }
  EXPECT_TRUE(isCancellation(error));
  EXPECT_FALSE(isCancellation(std::make_exception_ptr(std::runtime_error("other"))));
  EXPECT_FALSE(isCancellation(nullptr));
}

TEST(Cancellation, CallbacksRunOnceEvenWhenCancelledFromManyThreads) {
  CancellationSource source;
  std::atomic<int> first{0};
  std::atomic<int> second{0};
  int removed = 0;
  auto firstRegistration = source.token().onCancel([&] { ++first; });
  auto secondRegistration = source.token().onCancel([&] { ++second; });
  auto removedRegistration = source.token().onCancel([&] { ++removed; });
  removedRegistration.reset();

  std::vector<std::thread> cancellers;
  for (int index = 0; index < 8; ++index) cancellers.emplace_back([&] { source.cancel(); });
  for (auto& thread : cancellers) thread.join();
  source.cancel();

  EXPECT_EQ(first.load(), 1);
  EXPECT_EQ(second.load(), 1);
  EXPECT_EQ(removed, 0);

  // After the fact, a new callback runs at once, on this thread, once.
  int late = 0;
  std::thread::id lateThread;
  auto lateRegistration = source.token().onCancel([&] {
    ++late;
    lateThread = std::this_thread::get_id();
  });
  source.cancel();
  EXPECT_EQ(late, 1);
  EXPECT_EQ(lateThread, std::this_thread::get_id());
}

TEST(Cancellation, CallbackMayUnregisterItselfAndDropTheChild) {
  CancellationSource parent;
  std::optional<CancellationSource> child(std::in_place, parent.token());
  std::optional<CancellationRegistration> self;
  int calls = 0;
  self.emplace(child->token().onCancel([&] {
    ++calls;
    self.reset();
    child.reset();
  }));
  parent.cancel();
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(child.has_value());
}

TEST(Cancellation, ResetWaitsForACallbackRunningElsewhere) {
  CancellationSource source;
  std::mutex mutex;
  std::vector<std::string> events;
  auto record = [&](std::string event) {
    std::lock_guard lock(mutex);
    events.push_back(std::move(event));
  };
  std::promise<void> entered;
  std::promise<void> release;
  auto releaseSignal = release.get_future().share();

  auto registration = source.token().onCancel([&] {
    entered.set_value();
    releaseSignal.wait();
    record("callback returned");
  });
  std::thread canceller([&] { source.cancel(); });
  entered.get_future().wait();

  std::thread resetter([&] {
    registration.reset();
    record("reset returned");
  });
  // Give a wrong reset every chance to return first.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  release.set_value();
  resetter.join();
  canceller.join();

  EXPECT_EQ(events, (std::vector<std::string>{"callback returned", "reset returned"}));
}

}  // namespace
}  // namespace quillmark
