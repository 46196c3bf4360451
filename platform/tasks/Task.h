#pragma once

#include "platform/tasks/AsyncSlot.h"
#include "platform/tasks/CancellationSource.h"
#include "platform/tasks/CancellationToken.h"
#include "platform/tasks/MainThread.h"

#include <QCoroTask>

#include <memory>
#include <type_traits>
#include <utility>

namespace quillmark {

// A coroutine on the main thread. QCoro's tasks start eagerly and run to their
// first suspension inside the call; startTask below defers the start instead.
template <typename T = void>
using Task = QCoro::Task<T>;

namespace detail {

template <typename T>
class TaskState : public AsyncSlot<T> {
 public:
  explicit TaskState(const CancellationToken& parent) : source(parent) {}
  CancellationSource source;
};

template <typename F>
decltype(auto) callTaskBody(F& body, const CancellationToken& token) {
  if constexpr (std::is_invocable_v<F&, CancellationToken>) {
    return body(token);
  } else {
    return body();
  }
}

template <typename F>
using TaskBodyResult =
    std::conditional_t<std::is_invocable_v<F&, CancellationToken>,
                       std::invoke_result<F&, CancellationToken>, std::invoke_result<F&>>;

template <typename F>
using TaskValueOf = typename TaskBodyResult<F>::type::value_type;

// The body lives in this frame, so a lambda's captures outlive its coroutine.
template <typename T, typename F>
Task<> runTaskBody(std::shared_ptr<TaskState<T>> state, F body) {
  try {
    if constexpr (std::is_void_v<T>) {
      co_await callTaskBody(body, state->source.token());
      state->succeed();
    } else {
      state->succeed(co_await callTaskBody(body, state->source.token()));
    }
  } catch (...) {
    state->fail(std::current_exception());
  }
}

}  // namespace detail

// The handle of a task started with startTask. Copies refer to the same task;
// dropping every handle neither cancels nor stops it.
template <typename T = void>
class TaskHandle {
 public:
  TaskHandle() = default;

  bool isValid() const { return m_state != nullptr; }
  // Cancels the task's token, and with it the tokens of the tasks it started.
  void cancel() const {
    if (m_state) m_state->source.cancel();
  }
  bool isCancelled() const { return m_state && m_state->source.isCancelled(); }
  bool isFinished() const { return m_state && m_state->isReady(); }
  CancellationToken token() const {
    return m_state ? m_state->source.token() : CancellationToken();
  }

  // Waits for the task's value (a copy) or rethrows what it threw. Awaiting
  // does not forward the awaiting task's cancellation: cancel the handle for that.
  detail::SlotAwaiter<T, detail::ResultAccess::copy> value() const {
    return detail::SlotAwaiter<T, detail::ResultAccess::copy>(m_state);
  }

  bool operator==(const TaskHandle&) const = default;

 private:
  template <typename F>
  friend auto startTask(const CancellationToken& parent, F body);

  explicit TaskHandle(std::shared_ptr<detail::TaskState<T>> state) : m_state(std::move(state)) {}

  std::shared_ptr<detail::TaskState<T>> m_state;
};

// Starts `body` as a task on the main thread: it begins from the event loop
// after the jobs queued before it, never inside this call, which may come from
// any thread. `body` is a coroutine returning Task<T>, taking the task's own
// CancellationToken (or nothing). That token is cancelled by the handle and,
// when `parent` is given, with `parent`; a task passes its token as the parent
// of the tasks it starts, so cancellation reaches them. A task cancelled before
// it begins still runs, with its token cancelled, as cancellation is
// cooperative. Inside a coroutine, call startTask in a statement of its own,
// not inside a co_await expression: GCC 12 destroys a capturing lambda that is
// a temporary of a co_await expression twice.
template <typename F>
auto startTask(const CancellationToken& parent, F body) {
  using T = detail::TaskValueOf<F>;
  auto state = std::make_shared<detail::TaskState<T>>(parent);
  runOnMainThread([state, body = std::move(body)]() mutable {
    detail::runTaskBody<T>(state, std::move(body));
  });
  return TaskHandle<T>(std::move(state));
}

template <typename F>
auto startTask(F body) {
  return startTask(CancellationToken(), std::move(body));
}

}  // namespace quillmark
