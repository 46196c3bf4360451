#pragma once

#include "platform/tasks/Clock.h"
#include "platform/tasks/TestClock.h"

#include <cstddef>

namespace quillmark {

// A deterministic main loop for tests. While it exists, main-thread jobs (task
// starts, resumptions after actors, background work and cancelled sleeps,
// runOnMainThread calls) wait in the queue until the test runs them, and its
// TestClock is the current clock, so sleeps and timers move only with it.
// One at a time, on the main thread. QCoro::waitFor would wait forever under
// it, as only the test loop runs the queue.
class TestLoop {
 public:
  TestLoop();
  ~TestLoop();
  TestLoop(const TestLoop&) = delete;
  TestLoop& operator=(const TestLoop&) = delete;

  TestClock& clock() { return m_clock; }

  // Runs queued jobs, Qt's posted events and timers already due, and waits for
  // actors and background work to report back, until nothing is left that
  // could go on without the clock moving.
  void runUntilIdle();

  // Runs the oldest queued job only (waiting for background work when none is
  // queued yet); false when nothing is queued or running. A task suspended at
  // an await goes on by exactly one step this way.
  bool step();
  std::size_t queuedJobCount() const;

  // Runs until idle, then moves the clock forward by `duration`, firing the
  // due timers in order and running until idle after each.
  void advance(Clock::Duration duration);
  // Moves the clock to the earliest pending deadline, fires that one timer and
  // runs until idle; false when no timer is pending.
  bool advanceToNextTimer();

 private:
  TestClock m_clock;
  Clock* m_previousClock = nullptr;
};

}  // namespace quillmark
