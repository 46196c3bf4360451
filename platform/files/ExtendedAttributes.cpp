#include "platform/files/ExtendedAttributes.h"

#include <sys/xattr.h>

#include <cerrno>
#include <string>

namespace quillmark {

Expected<std::optional<QByteArray>, FileError> readExtendedAttribute(
    const std::filesystem::path& file, std::string_view name, std::size_t maximumSize) {
  const std::string attribute(name);
  QByteArray value(static_cast<qsizetype>(maximumSize), Qt::Uninitialized);
  const ssize_t size = ::lgetxattr(file.c_str(), attribute.c_str(), value.data(), maximumSize);
  if (size < 0) {
    const int error = errno;
    if (error == ENODATA) return std::optional<QByteArray>();
    if (error == ERANGE) {
      return unexpected(makeFileError(FileErrorCode::tooLarge, error, file,
                                      "The attribute " + attribute + " is too large on"));
    }
    return unexpected(makeFileError(FileErrorCode::attributeFailed, error, file,
                                    "Could not read the attribute " + attribute + " of"));
  }
  // With a size of 0 the call reports the value's length instead of failing.
  if (static_cast<std::size_t>(size) > maximumSize) {
    return unexpected(makeFileError(FileErrorCode::tooLarge, ERANGE, file,
                                    "The attribute " + attribute + " is too large on"));
  }
  value.truncate(static_cast<qsizetype>(size));
  return std::optional<QByteArray>(std::move(value));
}

Expected<void, FileError> writeExtendedAttribute(const std::filesystem::path& file,
                                                 std::string_view name, const QByteArray& value) {
  const std::string attribute(name);
  if (::lsetxattr(file.c_str(), attribute.c_str(), value.constData(),
                  static_cast<size_t>(value.size()), 0) != 0) {
    return unexpected(makeFileError(FileErrorCode::attributeFailed, errno, file,
                                    "Could not set the attribute " + attribute + " of"));
  }
  return {};
}

Expected<RemovalOutcome, FileError> removeExtendedAttribute(const std::filesystem::path& file,
                                                            std::string_view name) {
  const std::string attribute(name);
  if (::lremovexattr(file.c_str(), attribute.c_str()) == 0) return RemovalOutcome::removed;
  if (errno == ENODATA) return RemovalOutcome::wasAbsent;
  return unexpected(makeFileError(FileErrorCode::attributeFailed, errno, file,
                                  "Could not remove the attribute " + attribute + " of"));
}

}  // namespace quillmark
