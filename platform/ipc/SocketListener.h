#pragma once

// Who listens on a Unix socket file, and clearing away the files of ours that
// nobody listens on any more (a process that crashed leaves its socket file).

#include "platform/ipc/PeerCredentials.h"

#include <filesystem>
#include <optional>
#include <string_view>

namespace quillmark {

enum class SocketListenerState {
  absent = 0,     // no file there
  refused = 1,    // a socket file nobody listens on
  listening = 2,  // somebody accepts connections
  unknown = 3,    // not a socket, not ours, or not reachable
};

struct SocketListener {
  SocketListenerState state = SocketListenerState::absent;
  // The process that made the listening socket (SO_PEERCRED of a connection
  // to it), when it listens and the connection was made at once.
  std::optional<PeerCredentials> process;
};

// Connects once, without waiting, and hangs up.
SocketListener socketListener(const std::filesystem::path& socket);

// Removes the sockets `prefix`-<32 hexadecimal digits>.socket of this user in
// `folder` that refuse connections; every other file stays. Returns how many
// went.
int removeAbandonedSockets(const std::filesystem::path& folder, std::string_view prefix);

}  // namespace quillmark
