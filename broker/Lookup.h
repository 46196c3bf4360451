#pragma once

// What one accepted MCP helper connection on the helper service may do: ask
// for the registered application's endpoint.

#include "shared/automation/AutomationProtocols.h"

#include <memory>
#include <string_view>

namespace quillmark {

class HostState;

class Lookup {
 public:
  static constexpr std::string_view notConnectedText =
      "Open Quillmark and enable Assistant Connections in Settings.";

  explicit Lookup(std::shared_ptr<HostState> state);

  // lookupHostWithReply:: the endpoint and no text, or no endpoint and the
  // reason. The registered process is not probed.
  AutomationLookupReply lookupHost() const;

 private:
  const std::shared_ptr<HostState> m_state;
};

}  // namespace quillmark
