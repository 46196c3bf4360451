#pragma once

#include "platform/tasks/AsyncSlot.h"

#include <exception>
#include <memory>
#include <utility>

namespace quillmark {

// A result delivered by callback code and awaited by one coroutine (what
// other systems call a continuation). Any thread may deliver; the first
// delivery wins and later ones are ignored; the waiter resumes on the main
// thread. Copies share the result.
template <typename T = void>
class Completion {
 public:
  Completion() : m_slot(std::make_shared<detail::AsyncSlot<T>>()) {}

  // Answer true when this delivery was the first.
  template <typename... Arguments>
  bool succeed(Arguments&&... arguments) const {
    return m_slot->succeed(std::forward<Arguments>(arguments)...);
  }
  bool fail(std::exception_ptr error) const { return m_slot->fail(std::move(error)); }
  template <typename E>
  bool fail(E error) const {
    return m_slot->fail(std::make_exception_ptr(std::move(error)));
  }

  bool isDone() const { return m_slot->isReady(); }

  // Await once: the value is moved out to the waiter.
  detail::SlotAwaiter<T, detail::ResultAccess::take> wait() const {
    return detail::SlotAwaiter<T, detail::ResultAccess::take>(m_slot);
  }

 private:
  std::shared_ptr<detail::AsyncSlot<T>> m_slot;
};

}  // namespace quillmark
