#include "broker/Registration.h"

#include "broker/HostState.h"
#include "shared/automation/AutomationContract.h"

#include <utility>

namespace quillmark {

Registration::Registration(std::shared_ptr<HostState> state, Uuid id, pid_t pid)
    : m_state(std::move(state)), m_id(id), m_pid(pid) {}

std::optional<std::string> Registration::registerHost(std::string endpoint, std::int64_t version) {
  if (version != AutomationContract::version) return std::string(updateText);
  return m_state->registerHost(m_id, m_pid, std::move(endpoint));
}

void Registration::connectionEnded() {
  m_state->remove(m_id);
}

}  // namespace quillmark
