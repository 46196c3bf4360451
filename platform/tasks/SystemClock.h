#pragma once

#include "platform/tasks/Clock.h"

#include <memory>

namespace quillmark {

// The continuous clock (CLOCK_BOOTTIME: it keeps counting while the machine
// sleeps) with timers on Qt's precise timers of the main thread.
class SystemClock final : public Clock {
 public:
  static SystemClock& instance();

  TimePoint now() const override;
  TimerId schedule(TimePoint deadline, std::function<void()> fire) override;
  void cancel(TimerId id) override;

 private:
  SystemClock();
  ~SystemClock() override;

  struct Timers;
  std::unique_ptr<Timers> m_timers;
};

}  // namespace quillmark
