#include "platform/graphics/PaintingThreads.h"

#include <QSemaphore>
#include <QThreadPool>

#include <pthread.h>

#include <algorithm>
#include <memory>

namespace quillmark {

namespace {

// Whether a thread can start now; the pool is asked only then, as a pool
// thread that failed to start stays counted as busy for good.
bool threadStarts() {
  pthread_t thread;
  if (pthread_create(
          &thread, nullptr, [](void*) -> void* { return nullptr; }, nullptr) != 0)
    return false;
  pthread_join(thread, nullptr);
  return true;
}

}  // namespace

int keepPaintingThreads(int wanted) {
  QThreadPool* pool = QThreadPool::globalInstance();
  if (!pool) return 0;
  // Idle threads stay: one that expired would have to start again.
  pool->setExpiryTimeout(-1);
  wanted = std::clamp(wanted, 1, std::max(1, pool->maxThreadCount()));
  // Each thread is held until all have started, so that each start takes
  // a new thread rather than one that just finished.
  struct Gate {
    QSemaphore running;
    QSemaphore released;
  };
  const auto gate = std::make_shared<Gate>();
  int asked = 0;
  int running = 0;
  while (asked < wanted && threadStarts()) {
    pool->start([gate] {
      gate->running.release();
      gate->released.acquire();
    });
    ++asked;
    // A start refused by the system leaves the job unrun: a bounded wait
    // tells it from a thread that is only slow to come on a busy machine.
    if (!gate->running.tryAcquire(1, 10000)) break;
    ++running;
  }
  gate->released.release(asked);
  // Every thread the pool made is counted, run or not, so that it never
  // sees room for one more.
  if (asked > 0) pool->setMaxThreadCount(asked);
  return running;
}

}  // namespace quillmark
