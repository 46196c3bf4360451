#pragma once

#include <coroutine>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace quillmark::detail {

// One result that coroutines wait for: the first value or error delivered,
// from any thread, wins; every waiter resumes on the main thread.
class AsyncSlotBase {
 public:
  bool isReady() const;
  // The waiter always resumes from the main queue, even when the result is
  // already there, so that every await is one step of the loop whatever the
  // speed of the thread that delivers.
  void addWaiter(std::coroutine_handle<> waiter);

 protected:
  // True for the first caller only; that caller must then call publish().
  bool claim();
  void publish();
  void rethrowIfFailed() const;

  std::exception_ptr m_error;

 private:
  mutable std::mutex m_mutex;
  std::vector<std::coroutine_handle<>> m_waiters;
  bool m_claimed = false;
  bool m_ready = false;
};

template <typename T>
class AsyncSlot : public AsyncSlotBase {
 public:
  using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

  template <typename... Arguments>
  bool succeed(Arguments&&... arguments) {
    if (!claim()) return false;
    try {
      m_value.emplace(std::forward<Arguments>(arguments)...);
    } catch (...) {
      m_error = std::current_exception();
    }
    publish();
    return true;
  }

  bool fail(std::exception_ptr error) {
    if (!claim()) return false;
    m_error = std::move(error);
    publish();
    return true;
  }

  // For a single waiter: moves the value out.
  T take() {
    rethrowIfFailed();
    if constexpr (!std::is_void_v<T>) return std::move(*m_value);
  }

  // For any number of waiters: copies the value.
  T get() const {
    rethrowIfFailed();
    if constexpr (!std::is_void_v<T>) return *m_value;
  }

 private:
  std::optional<Stored> m_value;
};

enum class ResultAccess { take = 0, copy = 1 };

template <typename T, ResultAccess access>
class [[nodiscard]] SlotAwaiter {
 public:
  explicit SlotAwaiter(std::shared_ptr<AsyncSlot<T>> slot) : m_slot(std::move(slot)) {}

  bool await_ready() const { return false; }
  void await_suspend(std::coroutine_handle<> waiter) { m_slot->addWaiter(waiter); }
  T await_resume() {
    if constexpr (access == ResultAccess::take) {
      return m_slot->take();
    } else {
      return m_slot->get();
    }
  }

 private:
  std::shared_ptr<AsyncSlot<T>> m_slot;
};

// GCC 12 destroys twice a lambda closure or a braced aggregate that is a
// temporary inside a co_await expression (a compiler fault, fixed in later
// releases), so work handed to an awaited call may be such a temporary only
// when it has nothing to destroy, as with a lambda that captures by reference.
// Otherwise name the lambda first, or give it its values as arguments after it.
template <typename F>
inline constexpr bool safeAwaitedFunction =
    std::is_lvalue_reference_v<F> || std::is_trivially_destructible_v<std::remove_reference_t<F>>;

template <typename A>
inline constexpr bool safeAwaitedArgument =
    std::is_lvalue_reference_v<A> || std::is_trivially_destructible_v<std::remove_reference_t<A>> ||
    !std::is_aggregate_v<std::remove_cvref_t<A>>;

template <typename F, typename... Arguments>
constexpr void checkAwaitedWork() {
  static_assert(safeAwaitedFunction<F>,
                "GCC 12 would destroy this temporary twice: pass the captured values as "
                "arguments after the function, or pass a named function object");
  static_assert((safeAwaitedArgument<Arguments> && ...),
                "GCC 12 would destroy this braced temporary twice: name the value first");
}

// A function with its arguments, called once, the arguments moved in.
template <typename F, typename... Arguments>
struct BoundWork {
  std::decay_t<F> function;
  std::tuple<std::decay_t<Arguments>...> arguments;

  decltype(auto) operator()() { return std::apply(function, std::move(arguments)); }
};

// Decayed: a reference into the worker's state is copied before it crosses.
template <typename F, typename... Arguments>
using WorkResult =
    std::decay_t<std::invoke_result_t<std::decay_t<F>&, std::decay_t<Arguments>&&...>>;

// Runs `work` and delivers its value or exception to `slot`.
template <typename T, typename F>
void deliverResult(AsyncSlot<T>& slot, F& work) {
  try {
    if constexpr (std::is_void_v<T>) {
      work();
      slot.succeed();
    } else {
      slot.succeed(work());
    }
  } catch (...) {
    slot.fail(std::current_exception());
  }
}

}  // namespace quillmark::detail
