#pragma once

// The broker's one registered application, shared by both services and every
// connection. It lives in memory only: a restarted broker starts empty.

#include "platform/coding/Uuid.h"

#include <sys/types.h>

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace quillmark {

struct RegisteredHost {
  // The registering connection's identity.
  Uuid id;
  // That connection's process, as the socket reported it.
  pid_t pid = 0;
  // The path of the application's request socket.
  std::string endpoint;

  bool operator==(const RegisteredHost&) const = default;
};

class HostState {
 public:
  static constexpr std::string_view alreadyConnectedText =
      "Another instance of this Quillmark installation is already connected.";

  // Whether a process still exists; by default a signal-0 probe.
  using ProcessProbe = std::function<bool(pid_t)>;

  explicit HostState(ProcessProbe processExists = {});
  HostState(const HostState&) = delete;
  HostState& operator=(const HostState&) = delete;

  // register(id:pid:endpoint:): stores the host and answers nothing, unless
  // another connection's host is registered and its process still exists;
  // then the host stays and the answer is the reason.
  std::optional<std::string> registerHost(const Uuid& id, pid_t pid, std::string endpoint);
  // Forgets the host when `id` registered it; a late removal by a connection
  // whose host was already replaced leaves its successor alone.
  void remove(const Uuid& id);

  // The registered host's endpoint; no probe of its process.
  std::optional<std::string> endpoint() const;
  std::optional<RegisteredHost> host() const;

 private:
  const ProcessProbe m_processExists;
  mutable std::mutex m_lock;
  std::optional<RegisteredHost> m_host;
};

}  // namespace quillmark
