#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace quillmark {

namespace detail {
class CancellationState;
}

// Keeps a cancellation callback registered; destroying or resetting it
// unregisters the callback. When the callback is running on another thread at
// that moment, the reset waits for it to return, so whatever the callback
// touches may be freed right after.
class [[nodiscard]] CancellationRegistration {
 public:
  CancellationRegistration() = default;
  CancellationRegistration(CancellationRegistration&& other) noexcept;
  CancellationRegistration& operator=(CancellationRegistration&& other) noexcept;
  CancellationRegistration(const CancellationRegistration&) = delete;
  CancellationRegistration& operator=(const CancellationRegistration&) = delete;
  ~CancellationRegistration();

  void reset();

 private:
  friend class CancellationToken;
  CancellationRegistration(std::weak_ptr<detail::CancellationState> state, std::uint64_t id);

  std::weak_ptr<detail::CancellationState> m_state;
  std::uint64_t m_id = 0;
};

// The observing side of a CancellationSource: cheap to copy, safe to use from
// any thread. A default token is never cancelled.
class CancellationToken {
 public:
  CancellationToken() = default;

  bool isCancelled() const;
  // Throws CancellationError when cancelled.
  void throwIfCancelled() const;
  bool canBeCancelled() const { return m_state != nullptr; }

  // Calls `callback` once when the source is cancelled, on the thread that
  // cancels it; at once, on this thread, when it already is. The callback must
  // not throw and should be brief: it runs inside CancellationSource::cancel.
  CancellationRegistration onCancel(std::function<void()> callback) const;

  // Tokens of the same source are equal.
  bool operator==(const CancellationToken&) const = default;

 private:
  friend class CancellationSource;
  explicit CancellationToken(std::shared_ptr<detail::CancellationState> state);

  std::shared_ptr<detail::CancellationState> m_state;
};

}  // namespace quillmark
