#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace quillmark {

// A monotonic clock with timers on the main thread. Code that waits takes its
// clock from here (or is given one), so tests can swap in a TestClock.
class Clock {
 public:
  using Duration = std::chrono::nanoseconds;
  using TimePoint = std::chrono::time_point<Clock, Duration>;
  using TimerId = std::uint64_t;

  virtual ~Clock() = default;

  // Safe from any thread.
  virtual TimePoint now() const = 0;

  // Calls `fire` once on the main thread at or after `deadline` (a deadline
  // already past fires as soon as the loop runs). Main thread only; the
  // answer is never 0.
  virtual TimerId schedule(TimePoint deadline, std::function<void()> fire) = 0;
  // Forgets a call that has not fired; unknown and fired ids are ignored.
  virtual void cancel(TimerId id) = 0;

  // The process's clock: the system clock unless a test installed another.
  static Clock& current();
  // Installs `clock` as the current one (nullptr restores the system clock).
  static void setCurrent(Clock* clock);
};

// `seconds` as a duration: NaN and negative values give 0, values too large
// (and +infinity) the longest duration.
Clock::Duration durationFromSeconds(double seconds);
double secondsFromDuration(Clock::Duration duration);

// `start + duration`, held at the clock's last instant instead of overflowing.
Clock::TimePoint saturatingAdd(Clock::TimePoint start, Clock::Duration duration);

}  // namespace quillmark
