#include "platform/files/PosixFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace quillmark {

FileError makeFileError(FileErrorCode code, int errorNumber, const std::filesystem::path& path,
                        const std::string& description) {
  std::string message = description;
  if (!path.empty()) message += " \"" + path.string() + "\"";
  if (errorNumber != 0) message += ": " + std::generic_category().message(errorNumber);
  return FileError{code, errorNumber, path, std::move(message)};
}

namespace files_detail {

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  if (this != &other) {
    if (m_descriptor >= 0) ::close(m_descriptor);
    m_descriptor = other.release();
  }
  return *this;
}

FileDescriptor::~FileDescriptor() {
  if (m_descriptor >= 0) ::close(m_descriptor);
}

int FileDescriptor::release() {
  int descriptor = m_descriptor;
  m_descriptor = -1;
  return descriptor;
}

Expected<FileDescriptor, FileError> openFolder(const std::filesystem::path& folder) {
  int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (descriptor >= 0) return FileDescriptor(descriptor);
  const int error = errno;
  // Linux reports a final symbolic link as ENOTDIR when O_DIRECTORY is given.
  if (error == ENOTDIR || error == ELOOP) {
    struct stat status {};
    if (::lstat(folder.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) {
      return unexpected(makeFileError(FileErrorCode::symbolicLink, error, folder,
                                      "Refusing the folder, a symbolic link,"));
    }
    return unexpected(
        makeFileError(FileErrorCode::notDirectory, error, folder, "Expected a folder at"));
  }
  if (error == ENOENT) {
    return unexpected(makeFileError(FileErrorCode::notFound, error, folder, "No folder at"));
  }
  return unexpected(
      makeFileError(FileErrorCode::openFailed, error, folder, "Could not open the folder"));
}

Expected<FolderEntry, FileError> openContainingFolder(const std::filesystem::path& path) {
  const std::filesystem::path name = path.filename();
  if (name.empty() || name == "." || name == "..") {
    return unexpected(
        makeFileError(FileErrorCode::invalidPath, EINVAL, path, "Expected a path to a file, not"));
  }
  std::filesystem::path folder = path.parent_path();
  if (folder.empty()) folder = ".";
  auto opened = openFolder(folder);
  if (!opened) return unexpected(std::move(opened).error());
  return FolderEntry{std::move(opened).value(), name.string()};
}

}  // namespace files_detail
}  // namespace quillmark
