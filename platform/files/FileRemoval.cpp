#include "platform/files/FileRemoval.h"

#include "platform/files/PosixFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace quillmark {

Expected<RemovalOutcome, FileError> removeFile(const std::filesystem::path& file) {
  auto entry = files_detail::openContainingFolder(file);
  if (!entry) {
    // No folder, so no file in it either.
    if (entry.error().code == FileErrorCode::notFound) return RemovalOutcome::wasAbsent;
    return unexpected(std::move(entry).error());
  }
  // unlinkat without AT_REMOVEDIR removes a link itself and refuses a folder (EISDIR).
  if (::unlinkat(entry->folder.get(), entry->name.c_str(), 0) == 0) return RemovalOutcome::removed;
  const int error = errno;
  if (error == ENOENT) return RemovalOutcome::wasAbsent;
  if (error == EISDIR) {
    return unexpected(
        makeFileError(FileErrorCode::notRegularFile, error, file, "Refusing to remove the folder"));
  }
  return unexpected(makeFileError(FileErrorCode::removeFailed, error, file, "Could not remove"));
}

}  // namespace quillmark
