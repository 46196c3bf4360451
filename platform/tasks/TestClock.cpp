#include "platform/tasks/TestClock.h"

#include <algorithm>

namespace quillmark {

TestClock::TestClock(TimePoint start) : m_now(start) {}

Clock::TimePoint TestClock::now() const {
  std::lock_guard lock(m_mutex);
  return m_now;
}

Clock::TimerId TestClock::schedule(TimePoint deadline, std::function<void()> fire) {
  std::lock_guard lock(m_mutex);
  TimerId id = m_nextId++;
  m_timers.emplace(Key{deadline, id}, std::move(fire));
  m_deadlineOf.emplace(id, deadline);
  return id;
}

void TestClock::cancel(TimerId id) {
  std::lock_guard lock(m_mutex);
  auto found = m_deadlineOf.find(id);
  if (found == m_deadlineOf.end()) return;
  m_timers.erase(Key{found->second, id});
  m_deadlineOf.erase(found);
}

void TestClock::advance(Duration duration) {
  advanceTo(saturatingAdd(now(), std::max(duration, Duration::zero())));
}

void TestClock::advanceTo(TimePoint target) {
  while (fireNext(target)) {
  }
  std::lock_guard lock(m_mutex);
  m_now = std::max(m_now, target);
}

bool TestClock::fireNext(TimePoint limit) {
  std::function<void()> fire;
  {
    std::lock_guard lock(m_mutex);
    if (m_timers.empty()) return false;
    auto earliest = m_timers.begin();
    if (earliest->first.first > limit) return false;
    m_now = std::max(m_now, earliest->first.first);
    fire = std::move(earliest->second);
    m_deadlineOf.erase(earliest->first.second);
    m_timers.erase(earliest);
  }
  fire();
  return true;
}

std::size_t TestClock::pendingTimerCount() const {
  std::lock_guard lock(m_mutex);
  return m_timers.size();
}

std::optional<Clock::TimePoint> TestClock::nextDeadline() const {
  std::lock_guard lock(m_mutex);
  if (m_timers.empty()) return std::nullopt;
  return m_timers.begin()->first.first;
}

std::vector<Clock::TimePoint> TestClock::pendingDeadlines() const {
  std::lock_guard lock(m_mutex);
  std::vector<TimePoint> deadlines;
  deadlines.reserve(m_timers.size());
  for (const auto& [key, fire] : m_timers) deadlines.push_back(key.first);
  return deadlines;
}

}  // namespace quillmark
