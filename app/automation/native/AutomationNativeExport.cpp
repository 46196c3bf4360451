/*
 * Remembers the export folder the user picked and writes files into it. Choosing a folder turns it
 * into grant bytes stored under one settings key; exporting reads them back, compares them with
 * what is on disk now and only then hands the folder to the writer. exportFile reaches both steps
 * through the resolveExportDirectory and writeExport closures, so a replaced closure bypasses the
 * stored grant. Checks on the folder run in the background, while the settings are read and
 * written outside those background calls.
 */
#include "app/automation/native/AutomationNative.h"

#include "app/automation/native/AutomationOutput.h"
#include "app/automation/native/NativeErrors.h"
#include "app/editor/import/ScreenshotFileMetadata.h"
#include "app/settings/AppSettings.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/tasks/Background.h"
#include "platform/tasks/CancellationError.h"
#include "shared/automation/AutomationFailure.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace quillmark {

namespace {

// A grant is the folder's absolute path, a NUL, and "<st_dev> <st_ino>", so a
// folder moved away, or another folder made at the same path, reads as
// stale. Bytes without the identity (the screenshot folder's) are a bare path.
struct Grant {
  std::filesystem::path folder;
  // Empty for a bare path; resolveGrant then asks only that the path is still a directory.
  std::optional<std::pair<dev_t, ino_t>> identity;
};

// For example, "/srv/out", a NUL and "2049 131" give that folder with device 2049 and inode 131.
// The result is empty only when a NUL is present and the text after it is malformed.
std::optional<Grant> parseGrant(const QByteArray& bytes) {
  const qsizetype separator = bytes.indexOf('\0');
  Grant grant;
  grant.folder = bytes.left(separator < 0 ? bytes.size() : separator).toStdString();
  if (separator >= 0) {
    const std::string identity = bytes.mid(separator + 1).toStdString();
    unsigned long long device = 0;
    unsigned long long inode = 0;
    char trailing = 0;
    // The extra %c catches trailing text: "2049 131" converts two fields, "2049 131x" three and
    // "2049" one, and only two is accepted.
    if (std::sscanf(identity.c_str(), "%llu %llu%c", &device, &inode, &trailing) != 2)
      return std::nullopt;
    grant.identity = std::pair{static_cast<dev_t>(device), static_cast<ino_t>(inode)};
  }
  return grant;
}

// The folder, or nothing when the grant is stale. Throws FolderGrantError when
// the folder's status cannot be read for another reason.
std::optional<std::filesystem::path> resolveGrant(const QByteArray& bytes) {
  const std::optional<Grant> grant = parseGrant(bytes);
  if (!grant || grant->folder.empty() || !grant->folder.is_absolute()) return std::nullopt;
  struct stat status {};
  if (::stat(grant->folder.c_str(), &status) != 0) {
    // A path that no longer exists makes the grant stale. Other errors, such as a denied
    // permission, are thrown, because the folder may still be there.
    if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
    throw FolderGrantError("Could not read the export folder " + grant->folder.string() + ": " +
                           std::strerror(errno));
  }
  if (!S_ISDIR(status.st_mode)) return std::nullopt;
  if (grant->identity &&
      (grant->identity->first != status.st_dev || grant->identity->second != status.st_ino))
    return std::nullopt;
  return grant->folder;
}

QByteArray makeGrant(const std::filesystem::path& chosen) {
  std::error_code error;
  // The real folder, so a link chosen in the panel is not what the writer
  // later refuses to follow.
  const std::filesystem::path folder = std::filesystem::canonical(chosen, error);
  if (error)
    throw FolderGrantError("Could not read the folder " + chosen.string() + ": " + error.message());
  struct stat status {};
  if (::stat(folder.c_str(), &status) != 0)
    throw FolderGrantError("Could not read the folder " + folder.string() + ": " +
                           std::strerror(errno));
  if (!S_ISDIR(status.st_mode)) throw FolderGrantError(folder.string() + " is not a folder.");
  QByteArray bytes = QByteArray::fromStdString(folder.string());
  // A path cannot contain a NUL, so the first one parseGrant finds marks the end of the path.
  bytes.append('\0');
  bytes.append(QByteArray::fromStdString(
      std::to_string(static_cast<unsigned long long>(status.st_dev)) + " " +
      std::to_string(static_cast<unsigned long long>(status.st_ino))));
  return bytes;
}

AutomationFailure inputUnavailable(const char* message) {
  return AutomationFailure("INPUT_UNAVAILABLE", message, Committed::no, Retryable::no);
}

}  // namespace

// Tells only that a grant is stored: a stale one still gives true and is noticed when
// resolveGrantedFolder checks it.
bool AutomationNative::hasExportFolder() const {
  return settings.defaults().dataForKey(exportFolderKey).has_value();
}

Task<QByteArray> AutomationNative::securityScopedBookmark(std::filesystem::path folder) {
  co_return co_await runInBackground(makeGrant, std::move(folder));
}

// The setting is written last, so a cancelled panel or an unreadable folder leaves the earlier
// grant in place.
Task<> AutomationNative::chooseExportFolder(QWidget* window) {
  const std::optional<std::filesystem::path> chosen = co_await chooseFolder(window);
  if (!chosen) throw CancellationError();
  const QByteArray grant = co_await securityScopedBookmark(*chosen);
  settings.defaults().set(exportFolderKey, KeyedValue(grant));
}

Task<std::filesystem::path> AutomationNative::resolveGrantedFolder() {
  const std::optional<QByteArray> grant = settings.defaults().dataForKey(exportFolderKey);
  if (!grant) throw inputUnavailable("Choose an export folder in Assistant Connections first.");
  const std::optional<std::filesystem::path> folder =
      co_await runInBackground(resolveGrant, *grant);
  // A stale grant is refused, never refreshed: the user chooses again.
  if (!folder) throw inputUnavailable("The export folder grant expired. Choose the folder again.");
  co_return *folder;
}

Task<std::filesystem::path> AutomationNative::exportFile(QByteArray bytes, std::string name,
                                                         std::string contentType,
                                                         bool isScreenCapture,
                                                         std::function<void()> check,
                                                         CancellationToken cancellation) {
  AutomationOutput::validateFilename(name, contentType);
  const std::filesystem::path folder = co_await resolveExportDirectory();
  // Resolving the folder can suspend, so access and cancellation are checked after it, right
  // before the write. Once the write has started, this method does not look at cancellation again.
  if (check) check();
  cancellation.throwIfCancelled();
  const std::filesystem::path file =
      co_await writeExport(std::move(bytes), folder, std::move(name));
  // JSON exports are not images and get no mark; for the rest the file must exist before it can be
  // marked.
  if (contentType != "application/json") {
    co_await runInBackground(ScreenshotFileMetadata::setScreenCapture, file, isScreenCapture);
  }
  co_return file;
}

}  // namespace quillmark
