/*
 * Names a screenshot after its local time and writes it under the first free variant of that name.
 * writePNG prepares the folder, then offers one name after another to the writer, whose
 * alreadyExists answer is what moves it on. No separate existence check is made, so two saves in
 * the same second cannot take each other's name.
 */
#include "app/editor/output/ScreenshotFiles.h"

#include "app/editor/import/ScreenshotFileMetadata.h"
#include "platform/files/AtomicWrite.h"

#include <cerrno>
#include <ctime>
#include <system_error>

namespace quillmark::ScreenshotFiles {

QString fileName(Date date) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(date);
  std::tm local{};
  // Fills a caller's buffer, unlike localtime, whose shared result another thread could overwrite.
  localtime_r(&seconds, &local);
  char text[64];
  // strftime's numeric fields do not depend on the locale.
  const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H-%M-%S", &local);
  return QString::fromLatin1(text, qsizetype(length)) + QStringLiteral(" Quillmark.png");
}

Expected<void, FileError> writeNewFile(const std::filesystem::path& file, const QByteArray& data) {
  AtomicWriteOptions options;
  // `keep` makes a taken name fail with alreadyExists, on which writePNG's numbering depends.
  options.existing = ExistingFile::keep;
  options.permissions = FilePermissions::standard;
  options.folder = WriteFolder::user;
  return writeFileAtomically(file, data, options);
}

bool isPermissionFailure(const FileError& error) {
  return error.errorNumber == EACCES || error.errorNumber == EPERM;
}

Expected<std::filesystem::path, FileError> writePNG(const QByteArray& data,
                                                    const std::filesystem::path& folder, Date date,
                                                    bool isScreenCapture,
                                                    const CancellationToken& cancellation,
                                                    const FileWriter& writer) {
  cancellation.throwIfCancelled();
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) {
    return unexpected(makeFileError(FileErrorCode::createFailed, error.value(), folder,
                                    "Could not create the folder"));
  }
  // The writer refuses a folder that is a link; the folder the user named
  // may well be one (a Desktop linked elsewhere).
  const std::filesystem::path resolved = std::filesystem::canonical(folder, error);
  if (error) {
    return unexpected(makeFileError(FileErrorCode::openFailed, error.value(), folder,
                                    "Could not open the folder"));
  }
  QString base = fileName(date);
  // Removed so the number lands before the extension: the second try ends in " Quillmark (2).png".
  base.chop(4);  // ".png"
  cancellation.throwIfCancelled();
  for (int n = 1;; ++n) {
    const QString name =
        base + (n == 1 ? QString() : QStringLiteral(" (%1)").arg(n)) + QStringLiteral(".png");
    const std::filesystem::path file = resolved / name.toStdString();
    const Expected<void, FileError> written = writer(file, data);
    if (written) {
      // Marked only after the write, when the file exists.
      ScreenshotFileMetadata::setScreenCapture(file, isScreenCapture);
      return file;
    }
    // Another name would not cure other failures, so they end the search.
    if (written.error().code != FileErrorCode::alreadyExists) return unexpected(written.error());
    // The thousandth name is the last tried, which bounds the loop.
    if (n == 1000) return unexpected(written.error());
    cancellation.throwIfCancelled();
  }
}

}  // namespace quillmark::ScreenshotFiles
