#pragma once

#include "platform/tasks/AsyncSlot.h"
#include "platform/tasks/Job.h"

#include <memory>
#include <type_traits>

namespace quillmark {

namespace detail {
void startBackgroundJob(Job job);
}

// `co_await runInBackground(work, arguments...)` calls work(arguments...) on
// the shared thread pool, off the main thread, and resumes the awaiting
// coroutine on the main thread with its value, or rethrows what it threw. To
// let the work see cancellation, give it a token (for example a child of the
// awaiting task's) and check it there. As with SerialExecutor::run, capturing
// lambdas are named first or get their values as arguments.
template <typename F, typename... Arguments>
auto runInBackground(F&& work, Arguments&&... arguments) {
  detail::checkAwaitedWork<F, Arguments...>();
  using T = detail::WorkResult<F, Arguments...>;
  auto slot = std::make_shared<detail::AsyncSlot<T>>();
  detail::startBackgroundJob(
      [slot, bound = detail::BoundWork<F, Arguments...>{
                 std::forward<F>(work), {std::forward<Arguments>(arguments)...}}]() mutable {
        detail::deliverResult(*slot, bound);
      });
  return detail::SlotAwaiter<T, detail::ResultAccess::take>(std::move(slot));
}

}  // namespace quillmark
