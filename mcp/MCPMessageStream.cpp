#include "mcp/MCPMessageStream.h"

#include "platform/tasks/Completion.h"

#include <utility>

namespace quillmark {

struct MCPMessageStream::Waiter {
  Completion<> woken;
};

MCPMessageStream::~MCPMessageStream() {
  m_alive->store(false);
}

bool MCPMessageStream::hasRoom(std::size_t bytes) const {
  return m_messages.size() < capacity && (m_bytes == 0 || m_bytes + bytes <= capacityBytes);
}

MCPMessageStream::Offer MCPMessageStream::offer(MCPMessage message) {
  std::shared_ptr<Waiter> waiter;
  {
    std::lock_guard lock(m_mutex);
    if (m_finished || m_abandoned) return Offer::ended;
    if (!hasRoom(message.text.size())) return Offer::full;
    m_bytes += message.text.size();
    m_messages.push_back(std::move(message));
    waiter = std::exchange(m_waiter, nullptr);
  }
  if (waiter) waiter->woken.succeed();
  return Offer::accepted;
}

bool MCPMessageStream::waitForRoom(std::size_t bytes) {
  std::unique_lock lock(m_mutex);
  m_room.wait(lock, [this, bytes] { return m_finished || m_abandoned || hasRoom(bytes); });
  return !m_finished && !m_abandoned;
}

void MCPMessageStream::finish(std::exception_ptr error) {
  std::shared_ptr<Waiter> waiter;
  {
    std::lock_guard lock(m_mutex);
    if (m_finished) return;
    m_finished = true;
    m_error = std::move(error);
    waiter = std::exchange(m_waiter, nullptr);
  }
  m_room.notify_all();
  if (waiter) waiter->woken.succeed();
}

Task<std::optional<MCPMessage>> MCPMessageStream::next() {
  while (true) {
    std::shared_ptr<Waiter> waiter;
    {
      std::unique_lock lock(m_mutex);
      if (!m_messages.empty()) {
        MCPMessage message = std::move(m_messages.front());
        m_messages.pop_front();
        m_bytes -= message.text.size();
        lock.unlock();
        m_room.notify_all();
        co_return message;
      }
      if (m_finished || m_abandoned) {
        if (m_error && !m_abandoned) std::rethrow_exception(m_error);
        co_return std::nullopt;
      }
      m_waiter = std::make_shared<Waiter>();
      waiter = m_waiter;
    }
    const std::shared_ptr<std::atomic<bool>> alive = m_alive;
    co_await waiter->woken.wait();
    if (!alive->load()) co_return std::nullopt;
  }
}

void MCPMessageStream::abandon() {
  std::shared_ptr<Waiter> waiter;
  {
    std::lock_guard lock(m_mutex);
    m_abandoned = true;
    m_messages.clear();
    m_bytes = 0;
    waiter = std::exchange(m_waiter, nullptr);
  }
  m_room.notify_all();
  if (waiter) waiter->woken.succeed();
}

std::size_t MCPMessageStream::waitingCount() const {
  std::lock_guard lock(m_mutex);
  return m_messages.size();
}

std::size_t MCPMessageStream::waitingBytes() const {
  std::lock_guard lock(m_mutex);
  return m_bytes;
}

}  // namespace quillmark
