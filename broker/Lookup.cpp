#include "broker/Lookup.h"

#include "broker/HostState.h"

#include <utility>

namespace quillmark {

Lookup::Lookup(std::shared_ptr<HostState> state) : m_state(std::move(state)) {}

AutomationLookupReply Lookup::lookupHost() const {
  if (auto endpoint = m_state->endpoint()) return AutomationLookupReply{std::move(endpoint), {}};
  return AutomationLookupReply{std::nullopt, std::string(notConnectedText)};
}

}  // namespace quillmark
