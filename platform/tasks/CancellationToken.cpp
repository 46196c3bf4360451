#include "platform/tasks/CancellationToken.h"

#include "platform/tasks/CancellationError.h"
#include "platform/tasks/CancellationState.h"

#include <utility>

namespace quillmark {

namespace detail {

std::uint64_t CancellationState::add(std::function<void()> callback) {
  {
    std::lock_guard lock(m_mutex);
    if (!m_cancelled.load(std::memory_order_relaxed)) {
      std::uint64_t id = m_nextId++;
      m_callbacks.push_back({id, std::move(callback)});
      return id;
    }
  }
  callback();
  return 0;
}

void CancellationState::remove(std::uint64_t id) {
  std::unique_lock lock(m_mutex);
  for (auto entry = m_callbacks.begin(); entry != m_callbacks.end(); ++entry) {
    if (entry->id == id) {
      m_callbacks.erase(entry);
      return;
    }
  }
  // A callback that unregisters itself (or is unregistered by code it calls)
  // must not wait for its own return.
  if (m_cancellingThread == std::this_thread::get_id()) return;
  m_callbackDone.wait(lock, [&] { return m_runningId != id; });
}

void CancellationState::cancel() {
  std::unique_lock lock(m_mutex);
  if (m_cancelled.load(std::memory_order_relaxed)) return;
  m_cancelled.store(true, std::memory_order_release);
  m_cancellingThread = std::this_thread::get_id();
  while (!m_callbacks.empty()) {
    Entry entry = std::move(m_callbacks.front());
    m_callbacks.pop_front();
    m_runningId = entry.id;
    lock.unlock();
    entry.callback();
    entry.callback = nullptr;
    lock.lock();
    m_runningId = 0;
    m_callbackDone.notify_all();
  }
  m_cancellingThread = std::thread::id();
}

}  // namespace detail

CancellationRegistration::CancellationRegistration(std::weak_ptr<detail::CancellationState> state,
                                                   std::uint64_t id)
    : m_state(std::move(state)), m_id(id) {}

CancellationRegistration::CancellationRegistration(CancellationRegistration&& other) noexcept
    : m_state(std::move(other.m_state)), m_id(other.m_id) {
  other.m_id = 0;
}

CancellationRegistration& CancellationRegistration::operator=(
    CancellationRegistration&& other) noexcept {
  if (this != &other) {
    reset();
    m_state = std::move(other.m_state);
    m_id = other.m_id;
    other.m_id = 0;
  }
  return *this;
}

CancellationRegistration::~CancellationRegistration() {
  reset();
}

void CancellationRegistration::reset() {
  std::uint64_t id = m_id;
  m_id = 0;
  auto state = std::exchange(m_state, {}).lock();
  if (state && id != 0) state->remove(id);
}

CancellationToken::CancellationToken(std::shared_ptr<detail::CancellationState> state)
    : m_state(std::move(state)) {}

bool CancellationToken::isCancelled() const {
  return m_state && m_state->isCancelled();
}

void CancellationToken::throwIfCancelled() const {
  if (isCancelled()) throw CancellationError();
}

CancellationRegistration CancellationToken::onCancel(std::function<void()> callback) const {
  if (!m_state || !callback) return {};
  std::uint64_t id = m_state->add(std::move(callback));
  if (id == 0) return {};
  return CancellationRegistration(m_state, id);
}

}  // namespace quillmark
