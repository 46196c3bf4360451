#pragma once

#include "platform/tasks/AsyncSlot.h"
#include "platform/tasks/Job.h"

#include <memory>
#include <string>
#include <type_traits>

namespace quillmark {

// An actor's executor: one worker thread of its own that runs the work posted
// to it one item at a time, in the order posted (from any number of threads).
// State that belongs to the actor is touched only from that work.
class SerialExecutor {
 public:
  explicit SerialExecutor(std::string label);
  // Runs what was already posted, then stops the thread.
  ~SerialExecutor();
  SerialExecutor(const SerialExecutor&) = delete;
  SerialExecutor& operator=(const SerialExecutor&) = delete;

  // Fire and forget. The work must not throw.
  void post(detail::Job work);

  // `co_await executor.run(work, arguments...)` calls work(arguments...) on
  // the worker and resumes the awaiting coroutine on the main thread with its
  // value, or rethrows what it threw. The work is posted by this call, awaited
  // or not. `work` and `arguments` are copied or moved into the job (see
  // detail::checkAwaitedWork for what may be a temporary here).
  template <typename F, typename... Arguments>
  auto run(F&& work, Arguments&&... arguments) {
    detail::checkAwaitedWork<F, Arguments...>();
    using T = detail::WorkResult<F, Arguments...>;
    auto slot = std::make_shared<detail::AsyncSlot<T>>();
    post([slot, bound = detail::BoundWork<F, Arguments...>{
                    std::forward<F>(work), {std::forward<Arguments>(arguments)...}}]() mutable {
      detail::deliverResult(*slot, bound);
    });
    return detail::SlotAwaiter<T, detail::ResultAccess::take>(std::move(slot));
  }

  // True on this executor's worker thread.
  bool isCurrent() const;
  const std::string& label() const;

 private:
  struct Worker;
  std::unique_ptr<Worker> m_worker;
};

}  // namespace quillmark
