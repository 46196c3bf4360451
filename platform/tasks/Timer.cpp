#include "platform/tasks/Timer.h"

#include <algorithm>

namespace quillmark {

struct Timer::State : std::enable_shared_from_this<State> {
  Clock* clock = nullptr;
  Clock::TimerId id = 0;
  Clock::Duration interval{};
  Clock::TimePoint deadline;
  TimerMode mode = TimerMode::singleShot;
  std::function<void()> onFire;

  void arm() {
    std::weak_ptr<State> weak = weak_from_this();
    id = clock->schedule(deadline, [weak] {
      if (auto state = weak.lock()) state->fired();
    });
  }

  void disarm() {
    if (id != 0) clock->cancel(id);
    id = 0;
  }

  void fired() {
    id = 0;
    // A copy, so that the callback may replace or drop the timer's own.
    std::function<void()> callback = onFire;
    if (mode == TimerMode::repeating) {
      Clock::TimePoint now = clock->now();
      deadline = saturatingAdd(deadline, interval);
      if (deadline <= now) deadline = saturatingAdd(now, interval);
      arm();
    }
    if (callback) callback();
  }
};

Timer::Timer() : Timer(Clock::current()) {}

Timer::Timer(Clock& clock) : m_state(std::make_shared<State>()) {
  m_state->clock = &clock;
}

Timer::~Timer() {
  stop();
}

void Timer::start(Clock::Duration interval, TimerMode mode, std::function<void()> onFire) {
  stop();
  if (mode == TimerMode::repeating) {
    interval = std::max<Clock::Duration>(interval, std::chrono::milliseconds(1));
  }
  interval = std::max(interval, Clock::Duration::zero());
  m_state->interval = interval;
  m_state->mode = mode;
  m_state->onFire = std::move(onFire);
  m_state->deadline = saturatingAdd(m_state->clock->now(), interval);
  m_state->arm();
}

void Timer::stop() {
  m_state->disarm();
}

bool Timer::isActive() const {
  return m_state->id != 0;
}

}  // namespace quillmark
