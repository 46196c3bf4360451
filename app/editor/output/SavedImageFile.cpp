#include "app/editor/output/SavedImageFile.h"

#include "app/editor/import/ScreenshotFileMetadata.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/files/AtomicWrite.h"
#include "platform/log/Logger.h"

#include <sys/stat.h>

#include <cerrno>
#include <optional>
#include <string>

#include <system_error>

namespace quillmark {

namespace {

const Logger& logger() {
  static const Logger instance("SaveAs");
  return instance;
}

// The writer refuses a folder reached through a link; the folder the user
// picked may be one, so it is resolved first. A link in place of the file
// itself is still refused rather than followed.
std::filesystem::path resolvedFolder(const std::filesystem::path& file) {
  std::error_code error;
  std::filesystem::path folder = std::filesystem::canonical(file.parent_path(), error);
  if (error) folder = file.parent_path();
  return folder;
}

}  // namespace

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
  const std::filesystem::path target = resolvedFolder(file) / file.filename();
  AtomicWriteOptions options;
  options.permissions = FilePermissions::standard;
  options.folder = WriteFolder::user;
  // Only a name that is there is replaced: a new one is linked in directly,
  // so that no kill leaves a temporary name in the user's folder.
  struct stat existing {};
  const bool taken = ::lstat(target.c_str(), &existing) == 0 || errno != ENOENT;
  options.existing = taken ? ExistingFile::replace : ExistingFile::keep;
  Expected<void, FileError> written = writeFileAtomically(target, encoded.value(), options);
  if (!written && written.error().code == FileErrorCode::alreadyExists) {
    // Made meanwhile under the name the user chose to write.
    options.existing = ExistingFile::replace;
    written = writeFileAtomically(target, encoded.value(), options);
  }
  if (!written && !written.error().targetReplaced()) {
    return unexpected(QString::fromStdString(written.error().message));
  }
  ScreenshotFileMetadata::setScreenCapture(target, isScreenCapture);
  return {};
}

void rememberSaveAsFolder(UserDefaults& defaults, const std::filesystem::path& file) {
  const std::string folder = resolvedFolder(file).string();
  if (defaults.stringForKey(lastSaveAsFolderKey) == folder) return;
  defaults.set(lastSaveAsFolderKey, KeyedValue(folder));
  // On the disk before the write begins, not after the store's usual delay:
  // a small image is written within it, and a kill meanwhile would leave a
  // temporary in a folder the next start does not know to look in.
  if (Expected<void, FileError> written = defaults.synchronize(); !written)
    logger().error("Could not remember the folder of the save: {}", written.error().message);
}

std::size_t removeAbandonedSaveAsTemporaries(const UserDefaults& defaults) {
  const std::optional<std::string> folder = defaults.stringForKey(lastSaveAsFolderKey);
  // Only an absolute path: a relative one would be the working directory's.
  if (!folder || folder->empty() || folder->front() != '/') return 0;
  const Expected<std::size_t, FileError> removed = removeAbandonedTemporaries(*folder);
  if (!removed) {
    logger().notice("Could not look for interrupted saves: {}", removed.error().message);
    return 0;
  }
  if (*removed > 0) logger().notice("Removed {} temporaries of interrupted saves", *removed);
  return *removed;
}

}  // namespace quillmark
