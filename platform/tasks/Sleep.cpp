#include "platform/tasks/Sleep.h"

#include "platform/tasks/CancellationError.h"
#include "platform/tasks/MainThread.h"

#include <atomic>

namespace quillmark {

namespace detail {

// Shared by the timer, the cancellation callback and the awaiter: whichever
// claims it first decides how the sleep ends.
struct SleepState {
  std::atomic<bool> claimed{false};
  bool cancelled = false;
  std::coroutine_handle<> waiter;
  Clock::TimerId timer = 0;
  CancellationRegistration registration;

  bool claim() { return !claimed.exchange(true, std::memory_order_acq_rel); }
};

}  // namespace detail

SleepAwaiter::SleepAwaiter(Clock& clock, Clock::TimePoint deadline, CancellationToken token)
    : m_clock(&clock), m_deadline(deadline), m_token(std::move(token)) {}

SleepAwaiter::~SleepAwaiter() {
  // Only when the waiting coroutine is destroyed while it sleeps: nothing may
  // resume it afterwards.
  if (m_state && m_state->claim()) {
    m_clock->cancel(m_state->timer);
    m_state->registration.reset();
  }
}

bool SleepAwaiter::await_ready() {
  if (m_token.isCancelled()) {
    m_cancelledEarly = true;
    return true;
  }
  return m_deadline <= m_clock->now();
}

void SleepAwaiter::await_suspend(std::coroutine_handle<> waiter) {
  auto state = std::make_shared<detail::SleepState>();
  m_state = state;
  state->waiter = waiter;
  state->timer = m_clock->schedule(m_deadline, [state] {
    if (!state->claim()) return;
    state->registration.reset();
    state->waiter.resume();
  });
  // The callback may run at once, here, or on whichever thread cancels; it
  // only hands the wake-up to the main thread.
  Clock* clock = m_clock;
  state->registration = m_token.onCancel([state, clock] {
    if (!state->claim()) return;
    state->cancelled = true;
    runOnMainThread([state, clock] {
      clock->cancel(state->timer);
      state->waiter.resume();
    });
  });
}

void SleepAwaiter::await_resume() const {
  if (m_cancelledEarly || (m_state && m_state->cancelled)) throw CancellationError();
}

SleepAwaiter sleepFor(Clock::Duration duration, const CancellationToken& token) {
  return sleepFor(Clock::current(), duration, token);
}

SleepAwaiter sleepFor(Clock& clock, Clock::Duration duration, const CancellationToken& token) {
  return SleepAwaiter(clock, saturatingAdd(clock.now(), duration), token);
}

SleepAwaiter sleepUntil(Clock& clock, Clock::TimePoint deadline, const CancellationToken& token) {
  return SleepAwaiter(clock, deadline, token);
}

}  // namespace quillmark
