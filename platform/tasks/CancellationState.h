#pragma once

#include "platform/tasks/CancellationToken.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <thread>

namespace quillmark::detail {

class CancellationState {
 public:
  bool isCancelled() const { return m_cancelled.load(std::memory_order_acquire); }

  // Registers `callback`, or runs it at once and answers 0 when already cancelled.
  std::uint64_t add(std::function<void()> callback);
  void remove(std::uint64_t id);
  void cancel();

  // The registration that ties this state to its parent's cancellation.
  CancellationRegistration parentLink;

 private:
  struct Entry {
    std::uint64_t id;
    std::function<void()> callback;
  };

  std::atomic<bool> m_cancelled{false};
  std::mutex m_mutex;
  std::condition_variable m_callbackDone;
  std::list<Entry> m_callbacks;
  std::uint64_t m_nextId = 1;
  std::uint64_t m_runningId = 0;
  std::thread::id m_cancellingThread;
};

}  // namespace quillmark::detail
