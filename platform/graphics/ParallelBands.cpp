#include "platform/graphics/ParallelBands.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace quillmark::raster {

namespace {

// True on a thread standing in for a blocked one once it is no longer
// needed.
bool standInNoLongerNeeded();

// Below this many pixels a pass is done before the other cores would wake.
constexpr long long leastPixelsPerBand = 64 * 1024;
constexpr int leastRowsPerBand = 32;
constexpr int mostThreads = 8;
// Bands a core on average: a pass is seldom as heavy in every band, and
// cores that finish early take on the bands left.
constexpr int bandsPerCore = 3;

struct Job {
  const std::function<void(int)>* work;
  int count;
  std::atomic<int> next{0};
  // Workers inside the job; raised under the pool's mutex, and the job is
  // out of the queue before its caller waits for this to fall to none.
  std::atomic<int> active{0};
  // The first failure of a band, passed on to the caller.
  std::mutex failing;
  std::exception_ptr failure;
  // How many bands its caller was inside of.
  int depth = 0;
};

// Set on the threads that stand in for blocked ones.
thread_local bool standingIn = false;
thread_local int depth = 0;

void workBand(const std::function<void(int)>& work, int index) {
  struct Inside {
    Inside() { ++depth; }
    ~Inside() { --depth; }
  } inside;
  work(index);
}

// Runs every band of `job` that is still unclaimed; after a failure the
// rest are given up. A stand-in helping with another's job stops once it
// is no longer needed; its own jobs it sees through.
void workOn(Job& job, bool helping) {
  for (;;) {
    if (helping && standInNoLongerNeeded()) return;
    const int index = job.next++;
    if (index >= job.count) return;
    try {
      workBand(*job.work, index);
    } catch (...) {
      std::lock_guard lock(job.failing);
      if (!job.failure) job.failure = std::current_exception();
      job.next = job.count;
    }
  }
}

void relax() {
#if defined(__x86_64__) || defined(__i386__)
  _mm_pause();
#endif
}

// Spins until `done` holds or `limit` has passed; says whether it held.
// The core is offered to other programs now and then, so that a busy
// machine's work is not held up by waiting.
template <typename Done>
bool spinUntil(Done done, std::chrono::microseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  for (int turn = 1;; ++turn) {
    if (done()) return true;
    relax();
    if (turn % 64 == 0 && std::chrono::steady_clock::now() >= until) return done();
    if (turn % 1024 == 0) std::this_thread::yield();
  }
}

// A drawing's passes follow one another closely: a worker that has just
// finished, and a caller whose last bands are still being worked, wait
// this long awake before sleeping, as waking a sleeping thread costs more
// than many a band. Kept short, so that an idle program soon leaves the
// cores alone.
constexpr std::chrono::microseconds workerSpin{300};
constexpr std::chrono::microseconds callerSpin{200};

class Pool {
 public:
  static Pool& shared() {
    static Pool pool;
    return pool;
  }

  int workers() const { return m_workers; }

  // Stand-ins at work are no more than the threads blocked.
  bool standInNeeded() const { return m_standingIn <= m_blocked; }

  void waitBlocked(const std::function<void()>& wait) {
    if (m_standIns.empty()) {
      wait();
      return;
    }
    {
      std::lock_guard lock(m_mutex);
      ++m_blocked;
      if (!m_jobs.empty()) m_standInWake.notify_one();
    }
    struct Unblock {
      Pool& pool;
      ~Unblock() {
        std::lock_guard lock(pool.m_mutex);
        --pool.m_blocked;
      }
    } unblock{*this};
    wait();
  }

  // Spins as spinUntil does, working meanwhile on queued jobs called from
  // as deep inside bands as this thread is or deeper.
  bool helpUntil(const std::function<bool()>& done, std::chrono::microseconds limit) {
    return spinUntil(
        [&] {
          if (done()) return true;
          if (m_queued > 0) {
            std::unique_lock lock(m_mutex);
            const auto found = std::find_if(m_jobs.begin(), m_jobs.end(),
                                            [](const Job* job) { return job->depth >= depth; });
            if (found != m_jobs.end()) helpWith(**found, lock, false);
          }
          return false;
        },
        limit);
  }

  void run(Job& job) {
    int sleeping = 0;
    {
      std::lock_guard lock(m_mutex);
      m_jobs.push_back(&job);
      m_queued = int(m_jobs.size());
      sleeping = m_sleeping;
    }
    // Workers still awake find the job themselves; sleepers are woken only
    // for bands they could take.
    const int wanted = std::min(sleeping, job.count - 1);
    if (wanted == sleeping) {
      if (wanted > 0) m_wake.notify_all();
    } else {
      for (int i = 0; i < wanted; ++i) m_wake.notify_one();
    }
    if (m_blocked > m_standingIn) m_standInWake.notify_one();
    workOn(job, false);
    {
      std::lock_guard lock(m_mutex);
      remove(job);
    }
    if (spinUntil([&] { return job.active == 0; }, callerSpin)) return;
    std::unique_lock lock(m_mutex);
    m_finished.wait(lock, [&] { return job.active == 0; });
  }

 private:
  Pool() {
    const int cores = int(std::thread::hardware_concurrency());
    m_workers = std::clamp(cores - 1, 0, mostThreads - 1);
    for (int i = 0; i < m_workers; ++i) m_threads.emplace_back([this] { serve(); });
    // As many again sleep until threads block.
    if (m_workers > 0) {
      for (int i = 0; i <= m_workers; ++i) m_standIns.emplace_back([this] { standIn(); });
    }
  }

  ~Pool() {
    {
      std::lock_guard lock(m_mutex);
      m_stopped = true;
    }
    m_wake.notify_all();
    m_standInWake.notify_all();
    for (std::thread& thread : m_threads) thread.join();
    for (std::thread& thread : m_standIns) thread.join();
  }

  // Under the mutex.
  void remove(Job& job) {
    const auto found = std::find(m_jobs.begin(), m_jobs.end(), &job);
    if (found != m_jobs.end()) m_jobs.erase(found);
    m_queued = int(m_jobs.size());
  }

  void serve() {
    for (;;) {
      spinUntil([&] { return m_queued > 0 || m_stopped; }, workerSpin);
      std::unique_lock lock(m_mutex);
      ++m_sleeping;
      m_wake.wait(lock, [&] { return m_stopped || !m_jobs.empty(); });
      --m_sleeping;
      if (m_stopped) return;
      helpWithFirstJob(lock);
    }
  }

  // Works on the first queued job, the mutex let go meanwhile.
  void helpWithFirstJob(std::unique_lock<std::mutex>& lock) {
    helpWith(*m_jobs.front(), lock, true);
  }

  void helpWith(Job& job, std::unique_lock<std::mutex>& lock, bool mayStop) {
    ++job.active;
    lock.unlock();
    workOn(job, mayStop);
    lock.lock();
    // Once every band is claimed no one else need look at it. Taken out
    // while the job still stands, as its caller waits for this thread.
    if (job.next >= job.count) remove(job);
    if (--job.active == 0) m_finished.notify_all();
  }

  // Works on the queued jobs while more threads are blocked than stand in.
  void standIn() {
    standingIn = true;
    std::unique_lock lock(m_mutex);
    for (;;) {
      m_standInWake.wait(
          lock, [&] { return m_stopped || (m_blocked > m_standingIn && !m_jobs.empty()); });
      if (m_stopped) return;
      ++m_standingIn;
      helpWithFirstJob(lock);
      --m_standingIn;
    }
  }

  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::condition_variable m_standInWake;
  std::condition_variable m_finished;
  std::deque<Job*> m_jobs;
  // How many jobs are queued, for threads spinning without the mutex.
  std::atomic<int> m_queued{0};
  std::atomic<bool> m_stopped{false};
  int m_sleeping = 0;
  int m_workers = 0;
  // Threads blocked in waitBlocked, and stand-ins at work for them.
  std::atomic<int> m_blocked{0};
  std::atomic<int> m_standingIn{0};
  std::vector<std::thread> m_threads;
  std::vector<std::thread> m_standIns;
};

bool standInNoLongerNeeded() {
  return standingIn && !Pool::shared().standInNeeded();
}

}  // namespace

void forEachBand(int count, const std::function<void(int band)>& work) {
  if (count <= 0) return;
  if (count == 1 || Pool::shared().workers() == 0) {
    for (int index = 0; index < count; ++index) workBand(work, index);
    return;
  }
  Job job{&work, count};
  job.depth = depth;
  Pool::shared().run(job);
  if (job.failure) std::rethrow_exception(job.failure);
}

int bandCount(const QRect& area) {
  if (area.isEmpty()) return 0;
  const long long pixels = (long long)area.width() * area.height();
  const int cores = threadCount();
  if (cores == 1) return 1;
  const long long byPixels = pixels / leastPixelsPerBand;
  const int byRows = area.height() / leastRowsPerBand;
  return int(std::max<long long>(1, std::min<long long>({byPixels, byRows, bandsPerCore * cores})));
}

void waitBlocked(const std::function<void()>& wait) {
  Pool::shared().waitBlocked(wait);
}

bool helpUntil(const std::function<bool()>& done, std::chrono::microseconds limit) {
  return Pool::shared().helpUntil(done, limit);
}

int bandDepth() {
  return depth;
}

int threadCount() {
  return Pool::shared().workers() + 1;
}

void forEachBandOf(const QRect& area, const std::function<void(const QRect& part)>& work) {
  const int count = bandCount(area);
  forEachBand(count, [&](int index) { work(band(area, index, count)); });
}

QRect band(const QRect& area, int index, int count) {
  const int top = area.top() + int((long long)area.height() * index / count);
  const int bottom = area.top() + int((long long)area.height() * (index + 1) / count);
  return QRect(area.left(), top, area.width(), bottom - top);
}

}  // namespace quillmark::raster
