#include "platform/tasks/SystemClock.h"

#include "platform/tasks/MainThread.h"

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QTimerEvent>

#include <time.h>

#include <algorithm>
#include <limits>
#include <unordered_map>

namespace quillmark {

namespace {

// Receives the Qt timer events of every scheduled call.
class TimerHost final : public QObject {
 public:
  struct Entry {
    Clock::TimerId id = 0;
    Clock::TimePoint deadline;
    std::function<void()> fire;
  };

  using QObject::QObject;

  void add(Entry entry) {
    int qtTimer = startTimer(delayUntil(entry.deadline), Qt::PreciseTimer);
    m_qtTimerOf[entry.id] = qtTimer;
    m_entries[qtTimer] = std::move(entry);
  }

  void remove(Clock::TimerId id) {
    auto found = m_qtTimerOf.find(id);
    if (found == m_qtTimerOf.end()) return;
    killTimer(found->second);
    m_entries.erase(found->second);
    m_qtTimerOf.erase(found);
  }

 protected:
  void timerEvent(QTimerEvent* event) override {
    auto found = m_entries.find(event->timerId());
    if (found == m_entries.end()) return;
    killTimer(found->first);
    Entry entry = std::move(found->second);
    m_entries.erase(found);
    m_qtTimerOf.erase(entry.id);
    if (SystemClock::instance().now() < entry.deadline) {
      // Qt counts milliseconds on another clock; wait out the remainder.
      add(std::move(entry));
      return;
    }
    entry.fire();
  }

 private:
  static std::chrono::milliseconds delayUntil(Clock::TimePoint deadline) {
    auto remaining = deadline - SystemClock::instance().now();
    if (remaining <= Clock::Duration::zero()) return std::chrono::milliseconds(0);
    auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(remaining);
    constexpr std::chrono::milliseconds longest(std::numeric_limits<int>::max());
    return std::min(milliseconds, longest);
  }

  std::unordered_map<int, Entry> m_entries;
  std::unordered_map<Clock::TimerId, int> m_qtTimerOf;
};

}  // namespace

struct SystemClock::Timers {
  QPointer<TimerHost> host;
  TimerId nextId = 1;

  TimerHost* ensureHost() {
    // Parented to the application, so it goes with it.
    if (!host) host = new TimerHost(QCoreApplication::instance());
    return host;
  }
};

SystemClock& SystemClock::instance() {
  static SystemClock* clock = new SystemClock;
  return *clock;
}

SystemClock::SystemClock() : m_timers(std::make_unique<Timers>()) {}
SystemClock::~SystemClock() = default;

Clock::TimePoint SystemClock::now() const {
  timespec value{};
  clock_gettime(CLOCK_BOOTTIME, &value);
  return TimePoint(std::chrono::seconds(value.tv_sec) + std::chrono::nanoseconds(value.tv_nsec));
}

Clock::TimerId SystemClock::schedule(TimePoint deadline, std::function<void()> fire) {
  Q_ASSERT(isMainThread());
  TimerId id = m_timers->nextId++;
  m_timers->ensureHost()->add({id, deadline, std::move(fire)});
  return id;
}

void SystemClock::cancel(TimerId id) {
  Q_ASSERT(isMainThread());
  if (m_timers->host) m_timers->host->remove(id);
}

}  // namespace quillmark
