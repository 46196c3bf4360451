#include "platform/files/PrivateFolder.h"

#include "platform/files/PosixFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace quillmark {

namespace {

Expected<void, FileError> createFolders(const std::filesystem::path& folder) {
  if (::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST) return {};
  if (errno == ENOENT) {
    const std::filesystem::path parent = folder.parent_path();
    if (!parent.empty() && parent != folder) {
      if (auto created = createFolders(parent); !created) return created;
      if (::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST) return {};
    }
  }
  return unexpected(
      makeFileError(FileErrorCode::createFailed, errno, folder, "Could not create the folder"));
}

}  // namespace

Expected<void, FileError> ensurePrivateFolder(const std::filesystem::path& requested) {
  std::filesystem::path folder = requested;
  while (!folder.has_filename() && folder.has_relative_path()) folder = folder.parent_path();
  // The root folder is never ours to make private.
  if (!folder.has_relative_path()) {
    return unexpected(makeFileError(FileErrorCode::invalidPath, EINVAL, requested,
                                    "Expected a folder path, not"));
  }
  if (auto created = createFolders(folder); !created) return created;

  auto opened = files_detail::openFolder(folder);
  if (!opened) return unexpected(std::move(opened).error());
  struct stat status {};
  if (::fstat(opened->get(), &status) != 0) {
    return unexpected(
        makeFileError(FileErrorCode::openFailed, errno, folder, "Could not inspect the folder"));
  }
  if (status.st_uid != ::getuid()) {
    return unexpected(makeFileError(FileErrorCode::foreignOwner, 0, folder,
                                    "Refusing a folder owned by another user:"));
  }
  if ((status.st_mode & 07777) != 0700 && ::fchmod(opened->get(), 0700) != 0) {
    return unexpected(makeFileError(FileErrorCode::permissionsFailed, errno, folder,
                                    "Could not make private the folder"));
  }
  return {};
}

}  // namespace quillmark
