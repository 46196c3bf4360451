#include "platform/files/AtomicWrite.h"

#include "platform/files/PosixFile.h"

#include <QUuid>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

constexpr std::string_view temporaryPrefix = ".write-";

// ".write-" and an upper-case UUID, as writeFileAtomically names them.
bool isTemporaryName(std::string_view name) {
  if (name.size() != temporaryPrefix.size() + 36 || !name.starts_with(temporaryPrefix)) {
    return false;
  }
  const std::string_view uuid = name.substr(temporaryPrefix.size());
  for (std::size_t i = 0; i < uuid.size(); ++i) {
    const char c = uuid[i];
    const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
    if (hyphen ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The temporaries being written now, for the SIGTERM handler: a folder
// descriptor of -1 marks a free slot, -2 one being filled. A write that finds
// no free slot goes on unlisted; its temporary is then removed as abandoned
// the next time its folder is opened.
struct TemporaryInFlight {
  std::atomic<int> folder{-1};
  char name[64] = {};
};
std::array<TemporaryInFlight, 16> temporariesInFlight;

// Unlinks what is being written and ends the process as SIGTERM would have.
// Only async-signal-safe calls.
void removeTemporariesAndTerminate(int signalNumber) {
  for (TemporaryInFlight& slot : temporariesInFlight) {
    const int folder = slot.folder.load(std::memory_order_acquire);
    if (folder >= 0) ::unlinkat(folder, slot.name, 0);
  }
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  ::sigaction(signalNumber, &standard, nullptr);
  // Blocked while this handler runs: delivered, with the default action, on return.
  ::raise(signalNumber);
}

// Only where SIGTERM would otherwise end the process at once: a program that
// handles it (or waits for it) keeps its own arrangement.
void handleTerminationOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction current {};
    if (::sigaction(SIGTERM, nullptr, &current) != 0) return;
    if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL) return;
    struct sigaction handler {};
    handler.sa_handler = removeTemporariesAndTerminate;
    sigemptyset(&handler.sa_mask);
    handler.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &handler, nullptr);
  });
}

// Listed before the file is created: an open that blocks (a busy journal)
// would otherwise let the signal in between creating and listing.
class ListedTemporary {
 public:
  ListedTemporary() = default;
  void list(int folder, const std::string& name) {
    if (m_slot) {
      m_slot->folder.store(-2, std::memory_order_release);
    } else {
      for (TemporaryInFlight& slot : temporariesInFlight) {
        int expected = -1;
        if (slot.folder.compare_exchange_strong(expected, -2, std::memory_order_acquire)) {
          m_slot = &slot;
          break;
        }
      }
      if (!m_slot) return;
    }
    std::memcpy(m_slot->name, name.c_str(), std::min(name.size() + 1, sizeof m_slot->name));
    m_slot->name[sizeof m_slot->name - 1] = '\0';
    m_slot->folder.store(folder, std::memory_order_release);
  }
  ~ListedTemporary() {
    if (m_slot) m_slot->folder.store(-1, std::memory_order_release);
  }
  ListedTemporary(const ListedTemporary&) = delete;
  ListedTemporary& operator=(const ListedTemporary&) = delete;

 private:
  TemporaryInFlight* m_slot = nullptr;
};

// A new temporary in `folder`, locked for as long as the descriptor is open:
// the lock is what tells a live temporary from an abandoned one. Between the
// creation and the lock a cleaner may take the file for abandoned and remove
// it; the name is then checked to still be this file, and a new one made.
Expected<std::pair<FileDescriptor, std::string>, FileError> createLockedTemporary(
    int folder, const std::filesystem::path& target, ListedTemporary& listed) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    std::string name = std::string(temporaryPrefix) +
                       QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString();
    listed.list(folder, name);
    FileDescriptor file(
        ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file.isOpen()) {
      return unexpected(makeFileError(FileErrorCode::createFailed, errno, target,
                                      "Could not create a temporary file beside"));
    }
    while (::flock(file.get(), LOCK_EX) != 0) {
      if (errno != EINTR) {
        const int error = errno;
        ::unlinkat(folder, name.c_str(), 0);
        return unexpected(makeFileError(FileErrorCode::createFailed, error, target,
                                        "Could not lock a temporary file beside"));
      }
    }
    struct stat opened {
    }, named{};
    if (::fstat(file.get(), &opened) == 0 &&
        ::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        sameFile(opened, named)) {
      return std::pair{std::move(file), std::move(name)};
    }
  }
  return unexpected(makeFileError(FileErrorCode::createFailed, EAGAIN, target,
                                  "Could not keep a temporary file beside"));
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

// An unnamed file in `folder`, locked as a named temporary is (the lock
// outlives the link made for replacing); nothing where the file system has no
// unnamed files.
FileDescriptor createUnnamedTemporary(int folder) {
  FileDescriptor file(::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
  if (!file.isOpen()) return file;
  while (::flock(file.get(), LOCK_EX) != 0) {
    if (errno != EINTR) return FileDescriptor();
  }
  return file;
}

// Gives an unnamed file the name `to`; fails with EEXIST when it is taken.
int linkUnnamed(int file, int folder, const char* to) {
  const std::string path = "/proc/self/fd/" + std::to_string(file);
  return ::linkat(AT_FDCWD, path.c_str(), folder, to, AT_SYMLINK_FOLLOW);
}

}  // namespace

Expected<std::size_t, FileError> removeAbandonedTemporaries(const std::filesystem::path& folder) {
  auto opened = files_detail::openFolder(folder);
  if (!opened) {
    if (opened.error().code == FileErrorCode::notFound) return std::size_t{0};
    return unexpected(std::move(opened).error());
  }
  // The listing gets a descriptor of its own; entries are opened relative to
  // the folder opened above, so a folder swapped meanwhile is not followed.
  const int listingDescriptor = ::dup(opened->get());
  DIR* listing = listingDescriptor >= 0 ? ::fdopendir(listingDescriptor) : nullptr;
  if (!listing) {
    const int error = errno;
    if (listingDescriptor >= 0) ::close(listingDescriptor);
    return unexpected(
        makeFileError(FileErrorCode::openFailed, error, folder, "Could not list the folder"));
  }
  ::rewinddir(listing);
  std::vector<std::string> candidates;
  while (const dirent* entry = ::readdir(listing)) {
    if (isTemporaryName(entry->d_name)) candidates.emplace_back(entry->d_name);
  }
  ::closedir(listing);

  std::size_t removed = 0;
  for (const std::string& name : candidates) {
    // O_NOFOLLOW: a link is never opened, so never removed; O_NONBLOCK: a
    // planted pipe cannot stall the open.
    FileDescriptor file(::openat(opened->get(), name.c_str(),
                                 O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file.isOpen()) continue;
    struct stat status {};
    if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
        status.st_uid != ::getuid()) {
      continue;
    }
    // A writer holds the lock until it has renamed its temporary.
    if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) continue;
    struct stat named {};
    if (::fstatat(opened->get(), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        !sameFile(status, named)) {
      continue;
    }
    if (::unlinkat(opened->get(), name.c_str(), 0) == 0) ++removed;
  }
  return removed;
}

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

  handleTerminationOnce();
  ListedTemporary listed;
  FileDescriptor file;
  // Empty while the file has no name.
  std::string temporaryName;
  if (options.folder == WriteFolder::user) {
    // Where a kill could leave a temporary (a file system without unnamed
    // files, the instant between link and rename), the ones earlier writes
    // left go now, with nothing else in the folder touched.
    (void)removeAbandonedTemporaries(target.parent_path());
    file = createUnnamedTemporary(folder);
  }
  if (!file.isOpen()) {
    auto created = createLockedTemporary(folder, target, listed);
    if (!created) return unexpected(std::move(created).error());
    file = std::move(created->first);
    temporaryName = std::move(created->second);
  }

  bool renamed = false;
  auto removeTemporary = [&] {
    file = FileDescriptor();
    if (!renamed && !temporaryName.empty()) ::unlinkat(folder, temporaryName.c_str(), 0);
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

  int renameResult = 0;
  if (temporaryName.empty() && options.existing == ExistingFile::keep) {
    renameResult = linkUnnamed(file.get(), folder, name.c_str());
  } else {
    if (temporaryName.empty()) {
      // A link cannot replace: the file is named for the instant before the
      // rename, locked and listed like any temporary.
      const std::string linked =
          std::string(temporaryPrefix) +
          QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString();
      listed.list(folder, linked);
      if (linkUnnamed(file.get(), folder, linked.c_str()) != 0) {
        return fail(makeFileError(FileErrorCode::createFailed, errno, target,
                                  "Could not create a temporary file beside"));
      }
      temporaryName = linked;
    }
    renameResult = options.existing == ExistingFile::keep
                       ? renameWithoutReplacing(folder, temporaryName.c_str(), name.c_str())
                       : ::renameat(folder, temporaryName.c_str(), folder, name.c_str());
  }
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
