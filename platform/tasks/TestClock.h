#pragma once

#include "platform/tasks/Clock.h"

#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quillmark {

// A clock for tests: time moves only when the test advances it, and due
// timers fire in the order of their deadlines (equal deadlines in the order
// they were scheduled), each with the time set to its own deadline.
class TestClock final : public Clock {
 public:
  explicit TestClock(TimePoint start = TimePoint());

  TimePoint now() const override;
  TimerId schedule(TimePoint deadline, std::function<void()> fire) override;
  void cancel(TimerId id) override;

  // Moves time forward by `duration` (negative counts as 0), firing every
  // timer due by then, including those that the fired ones schedule.
  void advance(Duration duration);
  void advanceTo(TimePoint target);

  // Fires the earliest timer due at or before `limit`, first moving time to
  // its deadline when that lies ahead; false when none is due.
  bool fireNext(TimePoint limit);

  std::size_t pendingTimerCount() const;
  std::optional<TimePoint> nextDeadline() const;
  // The deadlines of the pending timers, earliest first.
  std::vector<TimePoint> pendingDeadlines() const;

 private:
  using Key = std::pair<TimePoint, TimerId>;

  mutable std::mutex m_mutex;
  TimePoint m_now;
  TimerId m_nextId = 1;
  std::map<Key, std::function<void()>> m_timers;
  std::unordered_map<TimerId, TimePoint> m_deadlineOf;
};

}  // namespace quillmark
