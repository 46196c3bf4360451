#pragma once

#include "platform/tasks/Clock.h"

#include <functional>
#include <memory>

namespace quillmark {

enum class TimerMode { singleShot = 0, repeating = 1 };

// A one-shot or repeating timer over a Clock, used on the main thread. The
// callback may stop, restart or destroy the timer. A repeating timer keeps its
// rhythm from its first deadline and skips beats it was too late for.
class Timer {
 public:
  // Uses the clock current at construction.
  Timer();
  explicit Timer(Clock& clock);
  ~Timer();
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  // Starts (or restarts) the timer; a repeating interval is at least 1 ms.
  void start(Clock::Duration interval, TimerMode mode, std::function<void()> onFire);
  void stop();
  bool isActive() const;

 private:
  struct State;
  std::shared_ptr<State> m_state;
};

}  // namespace quillmark
