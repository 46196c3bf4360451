#include "platform/graphics/ParallelBands.h"

#include <QCoreApplication>

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace quillmark::raster {

namespace {

// Below this many pixels a band is done before another core would wake: a
// core woken from idle takes 50–200 µs to start, and a band must repay that
// wait and the caller's wake-up call several times over, or the pass is
// quicker on one thread.
constexpr long long leastPixelsPerBand = 128 * 1024;
constexpr int leastRowsPerBand = 32;
constexpr int mostThreads = 8;
// Bands a core on average: a pass is seldom as heavy in every band, and
// cores that finish early take on the bands left.
constexpr int bandsPerCore = 3;
// Passes follow one another closely, so a thread that has just finished
// waits this long awake before sleeping; no longer, as every spin is paid
// for in battery and in cores taken from other programs.
constexpr std::chrono::microseconds spinLimit{4};

struct Job {
  const std::function<void(int)>* work;
  int count;
  std::atomic<int> next{0};
  // Pool threads inside the job; raised under the pool's mutex, and the job
  // is out of the queue before its caller waits for this to fall to none.
  std::atomic<int> active{0};
  // The first failure of a band, passed on to the caller.
  std::mutex failing;
  std::exception_ptr failure;
};

// Runs every band of `job` that is still unclaimed; after a failure the
// rest are given up.
void workOn(Job& job) {
  for (;;) {
    const int index = job.next++;
    if (index >= job.count) return;
    try {
      (*job.work)(index);
    } catch (...) {
      std::lock_guard lock(job.failing);
      if (!job.failure) job.failure = std::current_exception();
      job.next = job.count;
    }
  }
}

// Spins briefly until `done` holds; says whether it did.
template <typename Done>
bool spinUntil(Done done) {
  const auto until = std::chrono::steady_clock::now() + spinLimit;
  for (int turn = 1;; ++turn) {
    if (done()) return true;
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#endif
    if (turn % 16 == 0 && std::chrono::steady_clock::now() >= until) return done();
  }
}

// The cores this process may run on, or the number set in
// QUILLMARK_RENDER_THREADS (1: every band on its caller's thread).
int configuredThreads() {
  if (const char* value = std::getenv("QUILLMARK_RENDER_THREADS")) {
    char* end = nullptr;
    const long threads = std::strtol(value, &end, 10);
    if (end != value && *end == '\0' && threads >= 1)
      return int(std::min<long>(threads, mostThreads));
  }
  cpu_set_t cores;
  CPU_ZERO(&cores);
  if (sched_getaffinity(0, sizeof cores, &cores) == 0) return std::max(1, CPU_COUNT(&cores));
  return std::max(1, int(std::thread::hardware_concurrency()));
}

class Pool {
 public:
  // Never destroyed with the other statics: its threads are joined while
  // Qt is still whole (see stop), or left asleep when the process ends.
  static Pool& shared() {
    static Pool* const pool = new Pool;
    return *pool;
  }

  int workers() const { return m_workers; }

  void run(Job& job) {
    int sleeping = 0;
    {
      std::lock_guard lock(m_mutex);
      m_jobs.push_back(&job);
      m_queued = int(m_jobs.size());
      sleeping = m_sleeping;
    }
    // Threads still awake find the job themselves; sleepers are woken only
    // for bands they could take.
    const int wanted = std::min(sleeping, job.count - 1);
    if (wanted == sleeping) {
      if (wanted > 0) m_wake.notify_all();
    } else {
      for (int i = 0; i < wanted; ++i) m_wake.notify_one();
    }
    // The caller works its own bands: a call made while every thread is
    // busy, or from within a band, still finishes.
    workOn(job);
    {
      std::lock_guard lock(m_mutex);
      remove(job);
    }
    // What is left is the last band each helper took, shorter than the
    // caller's own wake-up would be: it waits awake, giving way to others.
    while (!spinUntil([&] { return job.active == 0; })) std::this_thread::yield();
  }

  void restart(int threads) {
    stop();
    std::lock_guard lock(m_mutex);
    m_stopped = false;
    start(threads);
  }

  void stop() {
    {
      std::lock_guard lock(m_mutex);
      m_stopped = true;
    }
    m_wake.notify_all();
    for (std::thread& thread : m_threads) thread.join();
    m_threads.clear();
    m_workers = 0;
  }

 private:
  Pool() {
    start(configuredThreads());
    // Threads that drew text hold Qt's per-thread state (its font cache
    // among it), which must go while the application and Qt's globals
    // still stand.
    qAddPostRoutine(&stopThreads);
  }

  // Under the mutex, or before any other thread can see the pool. A thread
  // that cannot start (an address-space or thread limit) is done without:
  // callers work their own bands, so even no thread at all loses nothing.
  void start(int threads) {
    const int wanted = std::clamp(threads, 1, mostThreads) - 1;
    m_workers = 0;
    for (int i = 0; i < wanted; ++i) {
      try {
        m_threads.emplace_back([this] { serve(); });
      } catch (const std::system_error&) {
        break;
      }
      ++m_workers;
    }
  }

  // Under the mutex.
  void remove(Job& job) {
    const auto found = std::find(m_jobs.begin(), m_jobs.end(), &job);
    if (found != m_jobs.end()) m_jobs.erase(found);
    m_queued = int(m_jobs.size());
  }

  void serve() {
    for (;;) {
      spinUntil([&] { return m_queued > 0 || m_stopped; });
      std::unique_lock lock(m_mutex);
      ++m_sleeping;
      m_wake.wait(lock, [&] { return m_stopped || !m_jobs.empty(); });
      --m_sleeping;
      if (m_stopped) return;
      Job& job = *m_jobs.front();
      ++job.active;
      lock.unlock();
      workOn(job);
      lock.lock();
      // Once every band is claimed no one else need look at it. Taken out
      // while the job still stands, as its caller waits for this thread.
      if (job.next >= job.count) remove(job);
      --job.active;
    }
  }

  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::deque<Job*> m_jobs;
  // How many jobs are queued, for threads spinning without the mutex.
  std::atomic<int> m_queued{0};
  std::atomic<bool> m_stopped{false};
  int m_sleeping = 0;
  int m_workers = 0;
  std::vector<std::thread> m_threads;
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
  const int cores = threadCount();
  if (cores == 1) return 1;
  const long long byPixels = pixels / leastPixelsPerBand;
  const int byRows = area.height() / leastRowsPerBand;
  return int(std::max<long long>(1, std::min<long long>({byPixels, byRows, bandsPerCore * cores})));
}

int threadCount() {
  return Pool::shared().workers() + 1;
}

void setThreadCount(int threads) {
  Pool::shared().restart(threads);
}

void stopThreads() {
  Pool::shared().stop();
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
