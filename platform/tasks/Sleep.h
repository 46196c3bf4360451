#pragma once

#include "platform/tasks/CancellationToken.h"
#include "platform/tasks/Clock.h"

#include <coroutine>
#include <memory>

namespace quillmark {

namespace detail {
struct SleepState;
}

// What `co_await sleepFor(...)` waits on. It resumes on the main thread when
// the deadline has come, or early, throwing CancellationError, when the token
// is cancelled (at once when it already is). Await it from the main thread.
class [[nodiscard]] SleepAwaiter {
 public:
  SleepAwaiter(Clock& clock, Clock::TimePoint deadline, CancellationToken token);
  SleepAwaiter(SleepAwaiter&&) noexcept = default;
  SleepAwaiter(const SleepAwaiter&) = delete;
  SleepAwaiter& operator=(const SleepAwaiter&) = delete;
  ~SleepAwaiter();

  bool await_ready();
  void await_suspend(std::coroutine_handle<> waiter);
  void await_resume() const;

 private:
  Clock* m_clock;
  Clock::TimePoint m_deadline;
  CancellationToken m_token;
  std::shared_ptr<detail::SleepState> m_state;
  bool m_cancelledEarly = false;
};

// Sleeps on the current clock.
SleepAwaiter sleepFor(Clock::Duration duration, const CancellationToken& token);
SleepAwaiter sleepFor(Clock& clock, Clock::Duration duration, const CancellationToken& token);
SleepAwaiter sleepUntil(Clock& clock, Clock::TimePoint deadline, const CancellationToken& token);

}  // namespace quillmark
