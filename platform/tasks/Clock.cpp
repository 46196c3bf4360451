#include "platform/tasks/Clock.h"

#include "platform/tasks/SystemClock.h"

#include <atomic>
#include <cmath>
#include <limits>

namespace quillmark {

namespace {
std::atomic<Clock*> g_currentClock{nullptr};
}

Clock& Clock::current() {
  Clock* clock = g_currentClock.load(std::memory_order_acquire);
  return clock ? *clock : SystemClock::instance();
}

void Clock::setCurrent(Clock* clock) {
  g_currentClock.store(clock, std::memory_order_release);
}

Clock::Duration durationFromSeconds(double seconds) {
  if (std::isnan(seconds) || seconds <= 0) return Clock::Duration::zero();
  const double nanoseconds = seconds * 1e9;
  // The largest double below 2^63, so the conversion below stays defined.
  constexpr double limit = 9223372036854774784.0;
  if (!std::isfinite(nanoseconds) || nanoseconds >= limit) return Clock::Duration::max();
  return Clock::Duration(static_cast<Clock::Duration::rep>(nanoseconds));
}

double secondsFromDuration(Clock::Duration duration) {
  return std::chrono::duration<double>(duration).count();
}

Clock::TimePoint saturatingAdd(Clock::TimePoint start, Clock::Duration duration) {
  const auto base = start.time_since_epoch().count();
  const auto step = duration.count();
  using Rep = Clock::Duration::rep;
  if (step > 0 && base > std::numeric_limits<Rep>::max() - step) return Clock::TimePoint::max();
  if (step < 0 && base < std::numeric_limits<Rep>::min() - step) return Clock::TimePoint::min();
  return start + duration;
}

}  // namespace quillmark
