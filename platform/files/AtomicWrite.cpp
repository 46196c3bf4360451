#include "platform/files/AtomicWrite.h"

#include "platform/files/PosixFile.h"

#include <QUuid>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <string>

namespace quillmark {

using files_detail::FileDescriptor;

namespace {

// umask() can only be read by setting it, which races with other threads;
// the kernel reports it in /proc/self/status since Linux 4.7.
mode_t processUmask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) == 0) {
      try {
        return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8)) & 0777;
      } catch (...) {
        break;
      }
    }
  }
  return 022;
}

Expected<void, FileError> writeAll(int descriptor, const QByteArray& contents,
                                   const std::filesystem::path& target) {
  const char* data = contents.constData();
  qsizetype remaining = contents.size();
  while (remaining > 0) {
    const size_t chunk = static_cast<size_t>(std::min<qsizetype>(remaining, qsizetype(1) << 30));
    const ssize_t written = ::write(descriptor, data, chunk);
    if (written < 0) {
      if (errno == EINTR) continue;
      return unexpected(
          makeFileError(FileErrorCode::writeFailed, errno, target, "Could not write"));
    }
    if (written == 0) {
      return unexpected(makeFileError(FileErrorCode::writeFailed, EIO, target, "Could not write"));
    }
    data += written;
    remaining -= written;
  }
  return {};
}

// Renames without replacing: renameat2 where the file system has it, else a
// hard link, which fails just as atomically when the name is taken.
int renameWithoutReplacing(int folder, const char* from, const char* to) {
  if (::renameat2(folder, from, folder, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
  if (::linkat(folder, from, folder, to, 0) != 0) return -1;
  ::unlinkat(folder, from, 0);
  return 0;
}

}  // namespace

Expected<void, FileError> writeFileAtomically(const std::filesystem::path& target,
                                              const QByteArray& contents,
                                              const AtomicWriteOptions& options) {
  auto entry = files_detail::openContainingFolder(target);
  if (!entry) return unexpected(std::move(entry).error());
  const int folder = entry->folder.get();
  const std::string& name = entry->name;

  struct stat existing {};
  if (::fstatat(folder, name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISLNK(existing.st_mode)) {
      return unexpected(makeFileError(FileErrorCode::symbolicLink, 0, target,
                                      "Refusing to write over the symbolic link"));
    }
    if (!S_ISREG(existing.st_mode)) {
      return unexpected(makeFileError(FileErrorCode::notRegularFile, 0, target,
                                      "Refusing to write over what is not a regular file at"));
    }
    if (options.existing == ExistingFile::keep) {
      return unexpected(
          makeFileError(FileErrorCode::alreadyExists, EEXIST, target, "A file already exists at"));
    }
  } else if (errno != ENOENT) {
    return unexpected(makeFileError(FileErrorCode::openFailed, errno, target, "Could not inspect"));
  }

  const std::string temporaryName =
      ".write-" + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString();
  FileDescriptor file(::openat(folder, temporaryName.c_str(),
                               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!file.isOpen()) {
    return unexpected(makeFileError(FileErrorCode::createFailed, errno, target,
                                    "Could not create a temporary file beside"));
  }

  bool renamed = false;
  auto removeTemporary = [&] {
    file = FileDescriptor();
    if (!renamed) ::unlinkat(folder, temporaryName.c_str(), 0);
  };
  auto fail = [&](FileError error) -> Expected<void, FileError> {
    removeTemporary();
    return unexpected(std::move(error));
  };

  // The umask may have taken bits from 0600; the owner must still read it back.
  if (::fchmod(file.get(), 0600) != 0) {
    return fail(makeFileError(FileErrorCode::permissionsFailed, errno, target,
                              "Could not set the permissions of"));
  }
  if (auto written = writeAll(file.get(), contents, target); !written) {
    return fail(std::move(written).error());
  }
  if (options.faultHook) {
    if (auto hooked = options.faultHook(WriteStage::beforeRename); !hooked) {
      return fail(std::move(hooked).error());
    }
  }
  if (options.permissions == FilePermissions::standard &&
      ::fchmod(file.get(), 0666 & ~processUmask()) != 0) {
    return fail(makeFileError(FileErrorCode::permissionsFailed, errno, target,
                              "Could not set the permissions of"));
  }
  if (::fsync(file.get()) != 0) {
    return fail(
        makeFileError(FileErrorCode::syncFailed, errno, target, "Could not flush to storage"));
  }

  const int renameResult = options.existing == ExistingFile::keep
                               ? renameWithoutReplacing(folder, temporaryName.c_str(), name.c_str())
                               : ::renameat(folder, temporaryName.c_str(), folder, name.c_str());
  if (renameResult != 0) {
    const int error = errno;
    if (error == EEXIST) {
      return fail(
          makeFileError(FileErrorCode::alreadyExists, error, target, "A file already exists at"));
    }
    return fail(makeFileError(FileErrorCode::renameFailed, error, target,
                              "Could not move the new contents into place at"));
  }
  renamed = true;
  file = FileDescriptor();

  if (options.faultHook) {
    if (auto hooked = options.faultHook(WriteStage::afterRename); !hooked) {
      FileError error = std::move(hooked).error();
      return unexpected(
          makeFileError(FileErrorCode::notDurable, error.errorNumber, target,
                        "The contents were replaced but not confirmed (" + error.message + ") at"));
    }
  }
  if (::fsync(folder) != 0) {
    return unexpected(makeFileError(FileErrorCode::notDurable, errno, target,
                                    "The contents were replaced but may not be durable at"));
  }
  return {};
}

}  // namespace quillmark
