#pragma once

// What one accepted application connection on the host service may do: register
// its request endpoint. Its identity and process are fixed when the connection
// is accepted, never taken from what the peer sends.

#include "platform/coding/Uuid.h"

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quillmark {

class HostState;

class Registration {
 public:
  static constexpr std::string_view updateText =
      "Update Quillmark and its assistant components together.";

  Registration(std::shared_ptr<HostState> state, Uuid id, pid_t pid);

  // registerHost:version:reply:: no text when the endpoint was stored, else
  // the reason. Only the contract's version is accepted.
  std::optional<std::string> registerHost(std::string endpoint, std::int64_t version);
  // The connection ended: its host, if still registered, is forgotten.
  void connectionEnded();

  const Uuid& id() const { return m_id; }
  pid_t pid() const { return m_pid; }

 private:
  const std::shared_ptr<HostState> m_state;
  const Uuid m_id;
  const pid_t m_pid;
};

}  // namespace quillmark
