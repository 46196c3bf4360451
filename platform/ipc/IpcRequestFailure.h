#pragma once

#include "platform/ipc/IpcInvalidationReason.h"

#include <optional>

namespace quillmark {

// Why a request got no reply.
struct IpcRequestFailure {
  enum class Kind : int {
    invalidated = 1,    // the connection ended first; `reason` says how
    timedOut = 2,       // no reply within the wait's limit (the connection stays up)
    notStarted = 3,     // the connection was never started
    tooLarge = 4,       // the method or payload is over the frame's limits; nothing was sent
    wouldDeadlock = 5,  // a wait on the connection's own reader thread, where the reply arrives
  };

  Kind kind = Kind::invalidated;
  std::optional<IpcInvalidationReason> reason;

  bool operator==(const IpcRequestFailure&) const = default;
};

}  // namespace quillmark
