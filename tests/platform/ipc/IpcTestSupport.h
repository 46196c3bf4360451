#pragma once

// Records what a connection reports, so tests can wait for it.

#include "platform/ipc/IpcConnection.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace quillmark::test {

// Invalidates the connections and waits until each has made its last callback,
// so that what the callbacks use may be destroyed.
inline void endConnections(std::initializer_list<std::shared_ptr<IpcConnection>> connections) {
  for (const auto& connection : connections) connection->invalidate();
  for (const auto& connection : connections) {
    connection->waitUntilInvalidated(std::chrono::seconds(20));
  }
}

class ConnectionRecorder {
 public:
  ConnectionRecorder() = default;
  ConnectionRecorder(const ConnectionRecorder&) = delete;
  ConnectionRecorder& operator=(const ConnectionRecorder&) = delete;
  // The connection's reader may still report; the last report is the invalidation.
  ~ConnectionRecorder() {
    if (m_handed) waitForInvalidation();
  }

  // Handlers that record; `onMessage` also runs for each message when given.
  IpcConnection::Handlers handlers(std::function<void(const IpcMessage&)> onMessage = {}) {
    m_handed = true;
    return {
        .onMessage =
            [this, onMessage](IpcMessage message) {
              if (onMessage) onMessage(message);
              std::lock_guard lock(m_mutex);
              m_messages.push_back(std::move(message));
              m_changed.notify_all();
            },
        .onReady =
            [this] {
              std::lock_guard lock(m_mutex);
              m_ready = true;
              m_changed.notify_all();
            },
        .onInvalidated =
            [this](IpcInvalidationReason reason) {
              std::lock_guard lock(m_mutex);
              m_reason = reason;
              m_changed.notify_all();
            },
    };
  }

  bool waitForMessages(std::size_t count) {
    return wait([&] { return m_messages.size() >= count; });
  }
  bool waitForReady() {
    return wait([&] { return m_ready || m_reason.has_value(); }) && m_ready;
  }
  std::optional<IpcInvalidationReason> waitForInvalidation() {
    wait([&] { return m_reason.has_value(); });
    std::lock_guard lock(m_mutex);
    return m_reason;
  }
  std::vector<IpcMessage> messages() {
    std::lock_guard lock(m_mutex);
    return m_messages;
  }
  bool ready() {
    std::lock_guard lock(m_mutex);
    return m_ready;
  }

 private:
  template <typename Predicate>
  bool wait(Predicate predicate) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::seconds(20), predicate);
  }

  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<IpcMessage> m_messages;
  bool m_ready = false;
  std::optional<IpcInvalidationReason> m_reason;
  bool m_handed = false;
};

}  // namespace quillmark::test
