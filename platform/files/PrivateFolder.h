#pragma once

#include "platform/base/Expected.h"
#include "platform/files/FileError.h"

#include <filesystem>

namespace quillmark {

// Makes `folder` a private folder of the current user: missing folders along
// the path are created with mode 0700. The folder itself must be a real
// directory (not a symbolic link) owned by the real user id; one of ours with
// other permissions (someone opened it to the group) is set back to 0700, one
// owned by another user is refused with foreignOwner and left untouched.
Expected<void, FileError> ensurePrivateFolder(const std::filesystem::path& folder);

}  // namespace quillmark
