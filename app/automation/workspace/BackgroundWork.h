#pragma once

// Work the workspace hands to the shared pool and awaits, cancellable.

#include "platform/tasks/AsyncSlot.h"
#include "platform/tasks/Background.h"
#include "platform/tasks/CancellationError.h"
#include "platform/tasks/CancellationSource.h"
#include "platform/tasks/Task.h"

#include <functional>
#include <memory>

namespace quillmark {

// Runs `work` off the main thread with a token cancelled with `token`. A
// cancellation of `token` ends the wait at once with CancellationError,
// without waiting for the work to notice it; the work's own failure passes on.
template <typename T>
Task<T> awaitBackgroundWork(std::function<T(const CancellationToken&)> work,
                            CancellationToken token) {
  token.throwIfCancelled();
  const CancellationSource child(token);
  auto slot = std::make_shared<detail::AsyncSlot<T>>();
  const CancellationRegistration registration =
      token.onCancel([slot] { slot->fail(std::make_exception_ptr(CancellationError())); });
  detail::startBackgroundJob([slot, work = std::move(work), childToken = child.token()]() mutable {
    try {
      slot->succeed(work(childToken));
    } catch (...) {
      slot->fail(std::current_exception());
    }
  });
  co_return co_await detail::SlotAwaiter<T, detail::ResultAccess::take>(slot);
}

}  // namespace quillmark
