#include "platform/tasks/AsyncSlot.h"

#include "platform/tasks/MainThread.h"

namespace quillmark::detail {

bool AsyncSlotBase::isReady() const {
  std::lock_guard lock(m_mutex);
  return m_ready;
}

void AsyncSlotBase::addWaiter(std::coroutine_handle<> waiter) {
  {
    std::lock_guard lock(m_mutex);
    if (!m_ready) {
      m_waiters.push_back(waiter);
      return;
    }
  }
  runOnMainThread([waiter] { waiter.resume(); });
}

bool AsyncSlotBase::claim() {
  std::lock_guard lock(m_mutex);
  if (m_claimed) return false;
  m_claimed = true;
  return true;
}

void AsyncSlotBase::publish() {
  std::vector<std::coroutine_handle<>> waiters;
  {
    std::lock_guard lock(m_mutex);
    m_ready = true;
    waiters.swap(m_waiters);
  }
  // Resuming through the main queue, never inline, keeps a waiter from running
  // inside whatever delivered the result (a worker thread, a cancel call).
  for (auto waiter : waiters) runOnMainThread([waiter] { waiter.resume(); });
}

void AsyncSlotBase::rethrowIfFailed() const {
  if (m_error) std::rethrow_exception(m_error);
}

}  // namespace quillmark::detail
