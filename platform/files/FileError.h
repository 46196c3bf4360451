#pragma once

#include <filesystem>
#include <string>

namespace quillmark {

enum class FileErrorCode : int {
  notFound = 1,
  symbolicLink = 2,    // the path or its folder is a symbolic link
  notRegularFile = 3,  // a folder, socket, device or pipe where a file was expected
  notDirectory = 4,    // something other than a folder where a folder was expected
  foreignOwner = 5,    // owned by another user
  tooLarge = 6,        // over the caller's size limit
  alreadyExists = 7,   // a write that must not replace found a file in place
  openFailed = 8,
  createFailed = 9,
  writeFailed = 10,
  syncFailed = 11,
  renameFailed = 12,
  notDurable = 13,  // the target holds the new content, but it may not survive a crash
  readFailed = 14,
  changedWhileReading = 15,
  permissionsFailed = 16,
  attributeFailed = 17,
  removeFailed = 18,
  locationUnavailable = 19,
  invalidPath = 20,
};

struct FileError {
  FileErrorCode code = FileErrorCode::openFailed;
  int errorNumber = 0;  // errno of the failed call; 0 when no system call failed
  std::filesystem::path path;
  std::string message;  // names the path, for logs and alerts

  bool operator==(const FileError&) const = default;

  // After this failure the target already holds the new content.
  bool targetReplaced() const { return code == FileErrorCode::notDurable; }
};

// `description` says what failed ("Could not create a temporary file in"); the
// path and the system's text for `errorNumber` are appended.
FileError makeFileError(FileErrorCode code, int errorNumber, const std::filesystem::path& path,
                        const std::string& description);

}  // namespace quillmark
