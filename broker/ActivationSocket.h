#pragma once

// Listening sockets passed by the user's service manager when it starts the
// broker on demand (socket activation: LISTEN_PID names this process,
// LISTEN_FDS counts the descriptors from 3 on). Each is known by the path it
// is bound to, so the unit's socket names need not be trusted to match.

#include <filesystem>
#include <vector>

namespace quillmark {

struct ActivationSocket {
  int descriptor = -1;
  std::filesystem::path path;

  bool operator==(const ActivationSocket&) const = default;
};

// Takes the passed Unix stream listening sockets and clears the variables, so
// that nothing the broker starts inherits them. Descriptors of another kind
// are closed. Empty when none were passed to this process.
std::vector<ActivationSocket> takeActivationSockets();

// Makes `descriptor` listen again from this process, so that peers connecting
// from now on see the broker, not the service manager that bound it, as the
// socket's owner. False when the system refused.
bool listenAsThisProcess(int descriptor);

}  // namespace quillmark
