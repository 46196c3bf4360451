#include "platform/files/CheckedRead.h"

#include "platform/files/PosixFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace quillmark {

using files_detail::FileDescriptor;

namespace {

enum class OwnerRule { currentUser, anyone };

FileError openError(int error, const std::filesystem::path& file) {
  switch (error) {
    case ENOENT:
      return makeFileError(FileErrorCode::notFound, error, file, "No file at");
    case ELOOP:
      return makeFileError(FileErrorCode::symbolicLink, error, file,
                           "Refusing to read the symbolic link");
    default:
      return makeFileError(FileErrorCode::openFailed, error, file, "Could not open");
  }
}

// O_NONBLOCK keeps a pipe planted at the path from blocking the open; it has
// no effect on reading a regular file, the only kind read further.
Expected<QByteArray, FileError> readOpened(FileDescriptor descriptor,
                                           const std::filesystem::path& file, std::int64_t limit,
                                           OwnerRule owner) {
  struct stat status {};
  if (::fstat(descriptor.get(), &status) != 0) {
    return unexpected(makeFileError(FileErrorCode::openFailed, errno, file, "Could not inspect"));
  }
  if (!S_ISREG(status.st_mode)) {
    return unexpected(makeFileError(FileErrorCode::notRegularFile, 0, file, "Not a regular file:"));
  }
  if (owner == OwnerRule::currentUser && status.st_uid != ::getuid()) {
    return unexpected(makeFileError(FileErrorCode::foreignOwner, 0, file,
                                    "Refusing a file owned by another user:"));
  }
  if (status.st_size < 0 || status.st_size > limit) {
    return unexpected(
        makeFileError(FileErrorCode::tooLarge, 0, file,
                      "The file is larger than " + std::to_string(limit) + " bytes:"));
  }

  QByteArray contents(static_cast<qsizetype>(status.st_size), Qt::Uninitialized);
  qsizetype done = 0;
  while (done < contents.size()) {
    const ssize_t got = ::read(descriptor.get(), contents.data() + done,
                               static_cast<size_t>(contents.size() - done));
    if (got < 0) {
      if (errno == EINTR) continue;
      return unexpected(makeFileError(FileErrorCode::readFailed, errno, file, "Could not read"));
    }
    if (got == 0) {
      return unexpected(makeFileError(FileErrorCode::changedWhileReading, 0, file,
                                      "The file became shorter while it was read:"));
    }
    done += got;
  }
  return contents;
}

}  // namespace

Expected<QByteArray, FileError> readPrivateFile(const std::filesystem::path& file,
                                                std::int64_t limit) {
  auto entry = files_detail::openContainingFolder(file);
  if (!entry) return unexpected(std::move(entry).error());
  FileDescriptor descriptor(::openat(entry->folder.get(), entry->name.c_str(),
                                     O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (!descriptor.isOpen()) return unexpected(openError(errno, file));
  return readOpened(std::move(descriptor), file, limit, OwnerRule::currentUser);
}

Expected<QByteArray, FileError> readDocumentFile(const std::filesystem::path& file,
                                                 std::int64_t limit) {
  FileDescriptor descriptor(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!descriptor.isOpen()) return unexpected(openError(errno, file));
  return readOpened(std::move(descriptor), file, limit, OwnerRule::anyone);
}

}  // namespace quillmark
