#pragma once

#include "platform/base/Expected.h"
#include "platform/files/FileError.h"

#include <filesystem>

namespace quillmark {

enum class RemovalOutcome : int {
  removed = 0,
  wasAbsent = 1,  // nothing to remove; callers that only want it gone treat this as success
};

// Unlinks one directory entry: a file, a socket, or a symbolic link itself
// (never its target). A folder is refused with notRegularFile, never emptied.
// A symbolic link in place of the entry's folder is refused.
Expected<RemovalOutcome, FileError> removeFile(const std::filesystem::path& file);

}  // namespace quillmark
