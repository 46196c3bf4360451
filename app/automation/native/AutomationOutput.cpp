/*
 * Checks export filenames against their content type and publishes files under a name without
 * replacing what is there. A write looks for an existing file, fills and syncs a temporary one,
 * links it to the final name and then syncs the folder. Content that is already present under the
 * name counts as success, so the same export can be repeated. Failures before the name exists are
 * reported as uncommitted and those after it as committed. Opening, writing, syncing and
 * publishing go through WriterCalls, while status checks, read-backs and removal of the temporary
 * file call the system directly.
 */
#include "app/automation/native/AutomationOutput.h"

#include "platform/coding/Uuid.h"
#include "platform/files/PosixFile.h"
#include "shared/automation/AutomationFailure.h"

#include <QChar>
#include <QCryptographicHash>
#include <QList>
#include <QString>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>

#include <array>
#include <utility>

namespace quillmark::AutomationOutput {

namespace {

using files_detail::FileDescriptor;

// Counted in UTF-8 bytes, not characters, so an accented letter can use two.
constexpr std::size_t maximumNameBytes = 240;
constexpr std::size_t readChunk = 65'536;

const char* const badName =
    "Use a plain filename with the matching PNG/JPEG/JSON extension and no directory or "
    "control characters.";

AutomationFailure failure(const char* code, const char* message, Committed committed) {
  return AutomationFailure(code, message, committed, Retryable::no);
}

QByteArray sha256(const QByteArray& bytes) {
  return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

// Reads the open file in one reused buffer and compares size and digest.
bool holdsExactly(int file, const QByteArray& bytes, const QByteArray& digest) {
  // Reading starts at the descriptor's present offset, so the caller must pass a freshly opened
  // file. The status comes from the descriptor too, so it describes the very file that is read.
  struct stat status {};
  if (::fstat(file, &status) != 0 || !S_ISREG(status.st_mode)) return false;
  // A different size settles the answer without reading the content.
  if (status.st_size != static_cast<off_t>(bytes.size())) return false;
  QCryptographicHash hash(QCryptographicHash::Sha256);
  std::array<char, readChunk> buffer;
  qint64 total = 0;
  for (;;) {
    const ssize_t read = ::read(file, buffer.data(), buffer.size());
    if (read < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (read == 0) break;
    total += read;
    // A file that grows while it is read stops here instead of being followed to its new end.
    if (total > bytes.size()) return false;
    hash.addData(QByteArrayView(buffer.data(), read));
  }
  return total == bytes.size() && hash.result() == digest;
}

// A symbolic link as the last part of the name fails to open, and a pipe that does open is refused
// by the regular file check.
bool verifyAt(int folder, const char* name, const QByteArray& bytes, const QByteArray& digest) {
  // O_NONBLOCK: a pipe planted under the name cannot stall the open.
  FileDescriptor file(
      ::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  return file.isOpen() && holdsExactly(file.get(), bytes, digest);
}

// The temporary name, removed on every way out once it was created.
class TemporaryName {
 public:
  // The folder descriptor is borrowed, so this object must be destroyed before it closes. In write
  // it is declared after folderFile, which gives that order.
  TemporaryName(int folder, std::string name) : m_folder(folder), m_name(std::move(name)) {}
  ~TemporaryName() {
    // Without the flag, a failed exclusive create would remove a file that someone else owns.
    if (m_created) ::unlinkat(m_folder, m_name.c_str(), 0);
  }
  TemporaryName(const TemporaryName&) = delete;
  TemporaryName& operator=(const TemporaryName&) = delete;

  const char* c_str() const { return m_name.c_str(); }
  void created() { m_created = true; }
  // After a rename the name is the destination's: it must not be removed.
  void moved() { m_created = false; }

 private:
  int m_folder;
  std::string m_name;
  bool m_created = false;
};

}  // namespace

const WriterCalls& WriterCalls::system() {
  static const WriterCalls calls{
      [](const char* path, int flags) { return ::open(path, flags); },
      [](int folder, const char* name, int flags, mode_t mode) {
        return ::openat(folder, name, flags, mode);
      },
      [](int file, const void* bytes, size_t count) { return ::write(file, bytes, count); },
      [](int file) { return ::fsync(file); },
      [](int folder, const char* from, const char* to) {
        return ::linkat(folder, from, folder, to, 0);
      },
      [](int folder, const char* from, const char* to) {
        // With RENAME_NOREPLACE an existing target makes the call fail with EEXIST instead of
        // being overwritten.
        return ::renameat2(folder, from, folder, to, RENAME_NOREPLACE);
      },
  };
  return calls;
}

std::string validateFilename(const std::string& name, const std::string& contentType) {
  std::vector<QString> extensions;
  if (contentType == "image/png") {
    extensions = {QStringLiteral(".png")};
  } else if (contentType == "image/jpeg") {
    extensions = {QStringLiteral(".jpg"), QStringLiteral(".jpeg")};
  } else if (contentType == "application/json") {
    extensions = {QStringLiteral(".json")};
  } else {
    throw AutomationFailure::invalid("Unsupported export content type.");
  }

  // Refusing a leading dot covers "." and "..", and also keeps names apart from the temporary
  // prefix, which starts with a dot.
  if (name.empty() || name.size() > maximumNameBytes || name.front() == '.' ||
      name.find_first_of("/:") != std::string::npos) {
    throw AutomationFailure::invalid(badName);
  }
  const QString text = QString::fromStdString(name);
  // Invalid UTF-8 would come back altered: it is no name to write.
  if (text.toStdString() != name) throw AutomationFailure::invalid(badName);
  // Whole code points are tested, since characters beyond 16 bits would otherwise appear as two
  // surrogates. The control category includes the null character, which would cut the name short
  // in c_str(), and the format category includes marks that reverse the displayed text direction.
  for (const char32_t scalar : text.toUcs4()) {
    const QChar::Category category = QChar::category(scalar);
    if (category == QChar::Other_Control || category == QChar::Other_Format)
      throw AutomationFailure::invalid(badName);
  }
  // Only the comparison ignores case: "Shot.PNG" passes for image/png and is returned with its
  // capitals.
  const QString lower = text.toLower();
  for (const QString& extension : extensions) {
    if (lower.endsWith(extension)) return name;
  }
  throw AutomationFailure::invalid(badName);
}

std::filesystem::path write(const QByteArray& bytes, const std::filesystem::path& folder,
                            const std::string& name, const WriterCalls& calls) {
  // Used only as the return value; the calls below take the bare name relative to the folder
  // descriptor.
  const std::filesystem::path destination = folder / name;
  const QByteArray digest = sha256(bytes);

  // Every step works relative to this descriptor, so a folder renamed or
  // swapped for a link meanwhile is not followed.
  FileDescriptor folderFile(
      calls.open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folderFile.isOpen()) {
    throw failure("EXPORT_FAILED",
                  "The selected export folder is not writable. Choose it again in Assistant "
                  "Connections.",
                  Committed::no);
  }
  const int at = folderFile.get();

  // A link counts as existing when its target exists; it is then never
  // opened, so it reads as other content.
  struct stat existing {};
  // Any failure here, not just a missing file, goes on to the write, because publishing refuses an
  // existing name anyway.
  if (::fstatat(at, name.c_str(), &existing, 0) == 0) {
    if (verifyAt(at, name.c_str(), bytes, digest)) return destination;
    throw failure("DESTINATION_CONFLICT",
                  "A different file already uses this name. Choose another name or use native "
                  "Save As.",
                  Committed::no);
  }

  TemporaryName temporary(at, std::string(temporaryPrefix) + Uuid::random().string());
  // O_EXCL guarantees a new file. Mode 0600 limits it to the owner, and the published name keeps
  // that mode because it refers to the same file.
  FileDescriptor file(calls.openAt(at, temporary.c_str(),
                                   O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!file.isOpen()) {
    throw failure("EXPORT_FAILED",
                  "The selected export folder is not writable. Choose it again in Assistant "
                  "Connections.",
                  Committed::no);
  }
  temporary.created();

  const char* next = bytes.constData();
  std::size_t left = static_cast<std::size_t>(bytes.size());
  // A write may take only part: if 4 of 10 bytes go out, next moves by 4 and 6 are left. Zero
  // counts as failure so the loop cannot spin. Empty input skips the loop and publishes an empty
  // file.
  while (left > 0) {
    const ssize_t written = calls.write(file.get(), next, left);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0)
      throw failure("EXPORT_FAILED", "The image could not be written completely.", Committed::no);
    next += written;
    left -= static_cast<std::size_t>(written);
  }
  // The content must reach storage before the final name exists, or a crash could leave that name
  // on an incomplete file.
  if (calls.fsync(file.get()) != 0) {
    throw failure("EXPORT_FAILED", "The image could not be synchronized to storage.",
                  Committed::no);
  }

  // Linking tests for the name and creates it in one step, so no other writer can slip in between.
  // The temporary name remains as a second link until its destructor removes it.
  bool published = calls.linkAt(at, temporary.c_str(), name.c_str()) == 0;
  int linkError = published ? 0 : errno;
  // A file system without hard links (FAT) refuses with EPERM; a rename that
  // does not replace publishes just as atomically there.
  if (!published && linkError == EPERM) {
    published = calls.renameNoReplace(at, temporary.c_str(), name.c_str()) == 0;
    if (published) {
      temporary.moved();
    } else {
      // The rename's error replaces EPERM, so a name taken in the meantime gets the same content
      // check below.
      linkError = errno;
    }
  }
  // Losing a race to a writer of identical bytes is still success. A dangling link passes the
  // earlier status check as absent, but fails here with EEXIST and is refused by verifyAt.
  if (!published && !(linkError == EEXIST && verifyAt(at, name.c_str(), bytes, digest))) {
    throw failure("DESTINATION_CONFLICT",
                  "The destination changed while exporting. Existing files were preserved.",
                  Committed::no);
  }

  // Syncing the file does not cover its directory entry, so the folder is synced as well. The name
  // already exists by now, hence the committed failures.
  FileDescriptor folderForSync(calls.openAt(at, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
  if (!folderForSync.isOpen()) {
    throw failure("EXPORT_UNCERTAIN",
                  "The file was created, but its folder could not be synchronized. Recover the "
                  "operation before retrying.",
                  Committed::yes);
  }
  if (calls.fsync(folderForSync.get()) != 0) {
    throw failure("EXPORT_UNCERTAIN",
                  "The file was created, but storage synchronization failed. Recover the "
                  "operation before retrying.",
                  Committed::yes);
  }
  return destination;
}

bool verifyWritten(const std::filesystem::path& file, const QByteArray& bytes,
                   const QByteArray& digest) {
  // With AT_FDCWD a relative path starts at the working directory. Only the last part of the path
  // is checked for being a link.
  return verifyAt(AT_FDCWD, file.c_str(), bytes, digest);
}

}  // namespace quillmark::AutomationOutput
