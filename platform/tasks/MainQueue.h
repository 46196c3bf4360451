#pragma once

#include "platform/tasks/Job.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>

namespace quillmark::detail {

// The one queue of main-thread jobs. Normally every job also posts a queued
// call to the Qt application, which runs it from the event loop; under a test
// loop (manual mode) only the test loop runs jobs, one at a time if it wants.
class MainQueue {
 public:
  static MainQueue& instance();

  void post(Job job);
  // Runs the oldest job; false when none is queued.
  bool runOne();
  std::size_t size() const;

  void setManual(bool manual);

  void beginBackgroundWork();
  void endBackgroundWork();
  bool hasBackgroundWork() const;

  // Blocks until a job is queued or background work ends, at most `limit`.
  void waitForWork(std::chrono::milliseconds limit);

 private:
  void postWakeUp();

  mutable std::mutex m_mutex;
  std::condition_variable m_changed;
  std::deque<Job> m_jobs;
  std::size_t m_backgroundWork = 0;
  bool m_manual = false;
};

}  // namespace quillmark::detail
