#include "platform/tasks/Background.h"

#include "platform/tasks/MainThread.h"

#include <pthread.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace quillmark::detail {

namespace {

// A fixed set of workers started on first use and kept for the whole run
// (never destroyed, so work still queued at exit finds them).
class BackgroundPool {
 public:
  static BackgroundPool& instance() {
    static BackgroundPool* pool = new BackgroundPool;
    return *pool;
  }

  void start(Job job) {
    {
      std::lock_guard lock(m_mutex);
      m_jobs.push_back(std::move(job));
    }
    m_changed.notify_one();
  }

 private:
  BackgroundPool() {
    const unsigned count = std::max(2u, std::thread::hardware_concurrency());
    for (unsigned index = 0; index < count; ++index) {
      std::thread([this] {
        pthread_setname_np(pthread_self(), "background");
        work();
      }).detach();
    }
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
