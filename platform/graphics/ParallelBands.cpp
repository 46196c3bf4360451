#include "platform/graphics/ParallelBands.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace quillmark::raster {

namespace {

// Below this many pixels a pass is done before the other cores would wake.
constexpr long long leastPixelsPerBand = 256 * 1024;
constexpr int leastRowsPerBand = 32;
constexpr int mostBands = 8;

struct Job {
  const std::function<void(int)>* work;
  int count;
  std::atomic<int> next{0};
  // Workers inside the job; guarded by the pool's mutex.
  int active = 0;
  // The first failure of a band, passed on to the caller.
  std::mutex failing;
  std::exception_ptr failure;
};

// Runs every band of `job` that is still unclaimed; after a failure the
// rest are given up.
void workOn(Job& job) {
  for (int index = job.next++; index < job.count; index = job.next++) {
    try {
      (*job.work)(index);
    } catch (...) {
      std::lock_guard lock(job.failing);
      if (!job.failure) job.failure = std::current_exception();
      job.next = job.count;
    }
  }
}

class Pool {
 public:
  static Pool& shared() {
    static Pool pool;
    return pool;
  }

  int workers() const { return int(m_threads.size()); }

  void run(Job& job) {
    {
      std::lock_guard lock(m_mutex);
      m_jobs.push_back(&job);
    }
    m_wake.notify_all();
    workOn(job);
    std::unique_lock lock(m_mutex);
    remove(job);
    m_finished.wait(lock, [&] { return job.active == 0; });
  }

 private:
  Pool() {
    const int cores = int(std::thread::hardware_concurrency());
    const int count = std::clamp(cores - 1, 0, mostBands - 1);
    for (int i = 0; i < count; ++i) m_threads.emplace_back([this] { serve(); });
  }

  ~Pool() {
    {
      std::lock_guard lock(m_mutex);
      m_stopping = true;
    }
    m_wake.notify_all();
    for (std::thread& thread : m_threads) thread.join();
  }

  void remove(Job& job) {
    const auto found = std::find(m_jobs.begin(), m_jobs.end(), &job);
    if (found != m_jobs.end()) m_jobs.erase(found);
  }

  void serve() {
    std::unique_lock lock(m_mutex);
    for (;;) {
      m_wake.wait(lock, [&] { return m_stopping || !m_jobs.empty(); });
      if (m_stopping) return;
      Job& job = *m_jobs.front();
      ++job.active;
      lock.unlock();
      workOn(job);
      lock.lock();
      // Every band is claimed: no one else need look at it.
      remove(job);
      if (--job.active == 0) m_finished.notify_all();
    }
  }

  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::condition_variable m_finished;
  std::deque<Job*> m_jobs;
  std::vector<std::thread> m_threads;
  bool m_stopping = false;
};

}  // namespace

void forEachBand(int count, const std::function<void(int band)>& work) {
  if (count <= 0) return;
  if (count == 1 || Pool::shared().workers() == 0) {
    for (int index = 0; index < count; ++index) work(index);
    return;
  }
  Job job{&work, count};
  Pool::shared().run(job);
  if (job.failure) std::rethrow_exception(job.failure);
}

int bandCount(const QRect& area) {
  if (area.isEmpty()) return 0;
  const long long pixels = (long long)area.width() * area.height();
  const int cores = Pool::shared().workers() + 1;
  const long long byPixels = pixels / leastPixelsPerBand;
  const int byRows = area.height() / leastRowsPerBand;
  return int(std::max<long long>(1, std::min<long long>({byPixels, byRows, cores})));
}

QRect band(const QRect& area, int index, int count) {
  const int top = area.top() + int((long long)area.height() * index / count);
  const int bottom = area.top() + int((long long)area.height() * (index + 1) / count);
  return QRect(area.left(), top, area.width(), bottom - top);
}

}  // namespace quillmark::raster
