#pragma once

// The hand-over of incoming messages from the transport's reading thread to
// the server: at most 8 messages that the consumer has not taken, and of them
// no more bytes than one message of the largest size (a message alone may
// always wait, however large), an end that
// is normal or carries an error, and word back when the consumer has gone.
// The producer may wait for room instead of being refused, which is how the
// pump holds a client back.

#include "mcp/MCPMessage.h"
#include "platform/tasks/Task.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace quillmark {

class MCPMessageStream {
 public:
  static constexpr std::size_t capacity = 8;
  static constexpr std::size_t capacityBytes = 33'554'432;

  MCPMessageStream() = default;
  ~MCPMessageStream();
  MCPMessageStream(const MCPMessageStream&) = delete;
  MCPMessageStream& operator=(const MCPMessageStream&) = delete;

  enum class Offer {
    accepted = 0,
    full = 1,   // no room for the message (by count or bytes); it was refused
    ended = 2,  // the stream has ended or its consumer has gone
  };

  // Producer side, from any thread.
  Offer offer(MCPMessage message);
  // Blocks until there is room for a message of `bytes` (true), or until the
  // stream has ended or its consumer has gone (false).
  bool waitForRoom(std::size_t bytes = 0);
  // Ends the stream, normally without an error; only the first call counts.
  // Waiting messages are still delivered before the end.
  void finish(std::exception_ptr error = nullptr);

  // Consumer side, on the main thread: the next message, or nullopt once the
  // stream has ended normally; rethrows the error it ended with. One consumer.
  Task<std::optional<MCPMessage>> next();
  // The consumer stops taking messages: later offers answer `ended`.
  void abandon();

  std::size_t waitingCount() const;
  std::size_t waitingBytes() const;

 private:
  struct Waiter;
  bool hasRoom(std::size_t bytes) const;

  mutable std::mutex m_mutex;
  std::condition_variable m_room;
  std::deque<MCPMessage> m_messages;
  std::size_t m_bytes = 0;
  bool m_finished = false;
  bool m_abandoned = false;
  std::exception_ptr m_error;
  std::shared_ptr<Waiter> m_waiter;
  // Cleared when the stream goes: a consumer woken by the end may resume
  // only after the stream's owner let it go, and must not touch it then.
  std::shared_ptr<std::atomic<bool>> m_alive = std::make_shared<std::atomic<bool>>(true);
};

}  // namespace quillmark
