#pragma once

#include <filesystem>
#include <string>

namespace quillmark {

enum class IpcErrorCode : int {
  locationUnavailable = 1,  // no private runtime folder could be made
  invalidPath = 2,          // no file name, or too long for a socket address
  folderNotPrivate = 3,     // the socket's folder is not a private folder of this user
  pathInUse = 4,            // a live server already listens on the path
  pathOccupied = 5,         // the path holds something other than a stale socket of ours
  socketFailed = 6,         // the system refused to make, bind or listen on a socket
  connectFailed = 7,        // nobody listens on the path, or its backlog is full
};

struct IpcError {
  IpcErrorCode code = IpcErrorCode::socketFailed;
  int errorNumber = 0;  // errno of the failed call; 0 when no system call failed
  std::filesystem::path path;
  std::string message;  // names the path, for logs

  bool operator==(const IpcError&) const = default;
};

// `description` says what failed; the path and the system's text for
// `errorNumber` are appended.
IpcError makeIpcError(IpcErrorCode code, int errorNumber, const std::filesystem::path& path,
                      const std::string& description);

}  // namespace quillmark
