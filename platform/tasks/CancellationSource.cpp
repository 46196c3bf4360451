#include "platform/tasks/CancellationSource.h"

#include "platform/tasks/CancellationState.h"

namespace quillmark {

CancellationSource::CancellationSource() : m_state(std::make_shared<detail::CancellationState>()) {}

CancellationSource::CancellationSource(const CancellationToken& parent) : CancellationSource() {
  // The parent holds the child weakly, so a finished child does not linger in
  // a long-lived parent; the child's state unregisters itself when it goes.
  std::weak_ptr<detail::CancellationState> child = m_state;
  m_state->parentLink = parent.onCancel([child] {
    if (auto state = child.lock()) state->cancel();
  });
}

CancellationToken CancellationSource::token() const {
  return CancellationToken(m_state);
}

void CancellationSource::cancel() const {
  m_state->cancel();
}

bool CancellationSource::isCancelled() const {
  return m_state->isCancelled();
}

}  // namespace quillmark
