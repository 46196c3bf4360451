#pragma once

#include "platform/tasks/CancellationToken.h"

#include <memory>

namespace quillmark {

// Cancels the tokens it hands out. A source made from a parent token is
// cancelled with the parent (at once when the parent already is); cancelling
// the child leaves the parent alone. Copies share one state; dropping the last
// copy does not cancel.
class CancellationSource {
 public:
  CancellationSource();
  explicit CancellationSource(const CancellationToken& parent);

  CancellationToken token() const;
  // Idempotent and thread-safe; the first call runs the callbacks, each once,
  // on the calling thread, and cancels the children.
  void cancel() const;
  bool isCancelled() const;

 private:
  std::shared_ptr<detail::CancellationState> m_state;
};

}  // namespace quillmark
