#pragma once

// Where the programs' sockets live: the private runtime folder
// $XDG_RUNTIME_DIR/quillmark (made 0700 and checked to be ours).

#include "platform/base/Expected.h"
#include "platform/ipc/IpcError.h"

#include <filesystem>
#include <string_view>

namespace quillmark {

// The socket of a named service: the runtime folder + the name, which must be
// a plain file name (no "/", not "." or "..").
Expected<std::filesystem::path, IpcError> ipcServiceSocketPath(std::string_view serviceName);

// A fresh socket path nobody can guess: the runtime folder + `prefix` + "-" +
// 32 random hexadecimal digits + ".socket".
Expected<std::filesystem::path, IpcError> ipcUniqueSocketPath(std::string_view prefix);

// The private socket folder itself.
Expected<std::filesystem::path, IpcError> ipcSocketFolder();

// The application's single-instance socket: $XDG_RUNTIME_DIR (else the
// temporary folder) / "quillmark-<uid>" / "instance.sock", as the window
// layer's SingleInstance makes it.
std::filesystem::path instanceSocketPath();

}  // namespace quillmark
