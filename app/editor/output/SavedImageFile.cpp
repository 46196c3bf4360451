#include "app/editor/output/SavedImageFile.h"

#include "app/editor/import/ScreenshotFileMetadata.h"
#include "platform/files/AtomicWrite.h"

#include <system_error>

namespace quillmark {

Expected<void, QString> writeSavedImage(const QByteArray& png, const std::filesystem::path& file,
                                        const SavedImageChoices& choices, bool isScreenCapture,
                                        const CancellationToken& cancellation) {
  const Expected<QByteArray, RenderError> encoded =
      encodeRaster(png, choices.format, choices.sizing, choices.metadata, choices.quality);
  if (!encoded) {
    const std::string_view text = errorDescription(encoded.error());
    return unexpected(QString::fromUtf8(text.data(), qsizetype(text.size())));
  }
  cancellation.throwIfCancelled();
  // The writer refuses a folder reached through a link; the folder the user
  // picked may be one, so it is resolved first. A link in place of the file
  // itself is still refused rather than followed.
  std::error_code error;
  std::filesystem::path folder = std::filesystem::canonical(file.parent_path(), error);
  if (error) folder = file.parent_path();
  AtomicWriteOptions options;
  options.permissions = FilePermissions::standard;
  options.folder = WriteFolder::user;
  const std::filesystem::path target = folder / file.filename();
  const Expected<void, FileError> written = writeFileAtomically(target, encoded.value(), options);
  if (!written && !written.error().targetReplaced()) {
    return unexpected(QString::fromStdString(written.error().message));
  }
  ScreenshotFileMetadata::setScreenCapture(target, isScreenCapture);
  return {};
}

}  // namespace quillmark
