#include "platform/tasks/Background.h"

#include "platform/tasks/MainThread.h"

#include <pthread.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace quillmark::detail {

namespace {

// A fixed set of workers started on first use and kept for the whole run
// (never destroyed, so work still queued at exit finds them). A worker that
// cannot start (an address-space or thread limit) is tried again with the
// next job; while there is none at all, a job runs on its caller's thread
// rather than waiting for a thread that may never come.
class BackgroundPool {
 public:
  static BackgroundPool& instance() {
    static BackgroundPool* pool = new BackgroundPool;
    return *pool;
  }

  void start(Job job) {
    if (!startWorkers()) {
      [&job]() noexcept { job(); }();
      job = {};
      endBackgroundWork();
      return;
    }
    {
      std::lock_guard lock(m_mutex);
      m_jobs.push_back(std::move(job));
    }
    m_changed.notify_one();
  }

 private:
  BackgroundPool() : m_wanted(std::max(2u, std::thread::hardware_concurrency())) {}

  // Starts the workers still missing; says whether any is running.
  bool startWorkers() {
    std::lock_guard lock(m_startMutex);
    while (m_started < m_wanted) {
      try {
        std::thread([this] {
          pthread_setname_np(pthread_self(), "background");
          work();
        }).detach();
      } catch (const std::system_error&) {
        break;
      }
      ++m_started;
    }
    return m_started > 0;
  }

  void work() {
    for (;;) {
      Job job;
      {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return !m_jobs.empty(); });
        job = std::move(m_jobs.front());
        m_jobs.pop_front();
      }
      [&job]() noexcept { job(); }();
      job = {};
      endBackgroundWork();
    }
  }

  const unsigned m_wanted;
  std::mutex m_startMutex;
  unsigned m_started = 0;  // under m_startMutex
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::deque<Job> m_jobs;
};

}  // namespace

void startBackgroundJob(Job job) {
  beginBackgroundWork();
  BackgroundPool::instance().start(std::move(job));
}

}  // namespace quillmark::detail
