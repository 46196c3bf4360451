#include "platform/defaults/UserDefaults.h"

#include "platform/coding/KeyedReader.h"
#include "platform/coding/PropertyList.h"
#include "platform/defaults/ValueCoercion.h"
#include "platform/files/AtomicWrite.h"
#include "platform/files/CheckedRead.h"
#include "platform/files/PrivateFolder.h"
#include "platform/files/StandardLocations.h"
#include "platform/log/Logger.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

namespace quillmark {

namespace {

namespace fs = std::filesystem;

// Settings are small; this only keeps a stray huge file from being read whole.
constexpr std::int64_t maximumFileSize = 16 * 1024 * 1024;
// Changes made in quick succession (a slider being dragged, a reset of many
// keys) become one write.
constexpr auto flushDelay = std::chrono::milliseconds(100);

const Logger& logger() {
  static const Logger instance("UserDefaults");
  return instance;
}

// What tells one version of the file from another without reading it: an
// atomic replacement gives a new inode, and an edit in place changes the size
// or the time stamps.
struct FileStamp {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  std::int64_t modifiedSeconds = 0;
  std::int64_t modifiedNanoseconds = 0;
  std::int64_t changedSeconds = 0;
  std::int64_t changedNanoseconds = 0;

  bool operator==(const FileStamp&) const = default;
};

FileStamp stampOf(const fs::path& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) return {};
  return FileStamp{true,
                   status.st_dev,
                   status.st_ino,
                   status.st_size,
                   status.st_mtim.tv_sec,
                   status.st_mtim.tv_nsec,
                   status.st_ctim.tv_sec,
                   status.st_ctim.tv_nsec};
}

enum class FileCondition : int {
  absent = 0,
  readable = 1,
  unreadable = 2,  // ours, but not a dictionary property list within the size limit
  refused = 3,     // a link, not a regular file, another user's, or a failed read
};

struct FileContents {
  FileCondition condition = FileCondition::absent;
  KeyedValue::Dictionary values;
  std::optional<FileError> error;
};

FileContents readSuiteFile(const fs::path& path) {
  auto bytes = readPrivateFile(path, maximumFileSize);
  if (!bytes) {
    const FileError& error = bytes.error();
    if (error.code == FileErrorCode::notFound) return {};
    const FileCondition condition =
        error.code == FileErrorCode::tooLarge ? FileCondition::unreadable : FileCondition::refused;
    return {condition, {}, error};
  }
  try {
    // Suites are only ever written binary; XML would reach libplist's reader.
    // A number that is not finite is one unreadable value, like a value of
    // the wrong kind: that setting alone goes back to its default.
    KeyedValue root = readBinaryPropertyList(*bytes, NonFiniteNumbers::dropMember);
    if (root.isDictionary()) return {FileCondition::readable, std::move(root.asDictionary()), {}};
    return {FileCondition::unreadable,
            {},
            makeFileError(FileErrorCode::readFailed, 0, path,
                          "The user defaults do not hold a dictionary:")};
  } catch (const DecodingError& failure) {
    return {FileCondition::unreadable,
            {},
            makeFileError(FileErrorCode::readFailed, 0, path,
                          std::string("The user defaults are not a binary property list (") +
                              failure.what() + "):")};
  }
}

// An advisory lock on "<file>.lock", held while the file is read, changed and
// replaced. The lock file is never removed: unlinking it would let two writers
// lock two different files.
class SuiteLock {
 public:
  static Expected<SuiteLock, FileError> acquire(const fs::path& file) {
    fs::path lockPath = file;
    lockPath += ".lock";
    const int descriptor =
        ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (descriptor < 0) {
      return unexpected(
          makeFileError(errno == ELOOP ? FileErrorCode::symbolicLink : FileErrorCode::openFailed,
                        errno, lockPath, "Could not open the lock file"));
    }
    SuiteLock lock(descriptor);
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) ||
        status.st_uid != ::getuid()) {
      return unexpected(makeFileError(FileErrorCode::notRegularFile, 0, lockPath,
                                      "The lock file is not a regular file of this user:"));
    }
    while (::flock(descriptor, LOCK_EX) != 0) {
      if (errno != EINTR) {
        return unexpected(
            makeFileError(FileErrorCode::openFailed, errno, lockPath, "Could not lock"));
      }
    }
    return lock;
  }

  SuiteLock(SuiteLock&& other) noexcept : m_descriptor(std::exchange(other.m_descriptor, -1)) {}
  SuiteLock& operator=(SuiteLock&&) = delete;
  ~SuiteLock() {
    // Closing the last descriptor of the open file releases the lock.
    if (m_descriptor >= 0) ::close(m_descriptor);
  }

 private:
  explicit SuiteLock(int descriptor) : m_descriptor(descriptor) {}
  int m_descriptor = -1;
};

// Each killed write leaves a whole suite behind; nothing else would ever
// remove it. A failure here only leaves them for the next time.
void removeAbandonedTemporariesOf(const fs::path& folder) {
  auto removed = removeAbandonedTemporaries(folder);
  if (!removed) {
    logger().error("Could not look for abandoned temporaries: {}", removed.error().message);
  } else if (*removed > 0) {
    logger().notice("Removed {} temporaries of interrupted writes", *removed);
  }
}

Expected<fs::path, FileError> suiteFilePath(const std::string& suiteName) {
  auto folder = userDefaultsFolder();
  if (!folder) return unexpected(std::move(folder).error());
  return *folder / (suiteName + ".plist");
}

const KeyedValue* findMember(const KeyedValue::Dictionary& dictionary, std::string_view key) {
  for (const auto& [name, value] : dictionary) {
    if (name == key) return &value;
  }
  return nullptr;
}

void assignMember(KeyedValue::Dictionary& dictionary, const std::string& key,
                  const std::optional<KeyedValue>& value) {
  auto found = std::find_if(dictionary.begin(), dictionary.end(),
                            [&](const KeyedValue::Member& member) { return member.first == key; });
  if (!value) {
    if (found != dictionary.end()) dictionary.erase(found);
  } else if (found != dictionary.end()) {
    found->second = *value;
  } else {
    dictionary.emplace_back(key, *value);
  }
}

}  // namespace

class UserDefaults::State {
 public:
  explicit State(std::string suiteName) : m_suiteName(std::move(suiteName)) {}

  ~State() {
    {
      std::lock_guard lock(m_mutex);
      m_stopping = true;
    }
    m_wake.notify_all();
    if (m_flusher.joinable()) m_flusher.join();
    auto written = flush();
    if (!written) {
      logger().error("Could not write the user defaults {}: {}", m_suiteName,
                     written.error().message);
    }
  }

  const std::string& suiteName() const { return m_suiteName; }

  // Runs `read` on the current values (the file as last read, with the
  // pending changes over it) after checking the file for a newer version.
  template <typename Read>
  auto withValue(std::string_view key, Read read) const {
    std::lock_guard lock(m_mutex);
    refreshLocked();
    return read(lookupLocked(key));
  }

  KeyedValue::Dictionary dictionaryRepresentation() const {
    std::lock_guard lock(m_mutex);
    refreshLocked();
    KeyedValue::Dictionary result = m_disk;
    for (const auto& [key, change] : pendingInOrderLocked())
      assignMember(result, key, change.value);
    return result;
  }

  void change(std::string_view key, std::optional<KeyedValue> value) {
    {
      std::lock_guard lock(m_mutex);
      auto found = m_pending.find(key);
      if (found == m_pending.end()) {
        m_pending.emplace(std::string(key), Pending{std::move(value), m_nextSequence++});
      } else {
        found->second = Pending{std::move(value), m_nextSequence++};
      }
      if (!m_flushDue) m_flushDue = std::chrono::steady_clock::now() + flushDelay;
      if (!m_flusher.joinable()) m_flusher = std::thread([this] { runFlusher(); });
    }
    m_wake.notify_all();
  }

  Expected<void, FileError> synchronize() {
    auto written = flush();
    std::lock_guard lock(m_mutex);
    m_loadedPath.reset();
    refreshLocked();
    return written;
  }

 private:
  struct Pending {
    std::optional<KeyedValue> value;  // nullopt removes the key
    std::uint64_t sequence = 0;
  };
  using PendingEntry = std::pair<std::string, Pending>;

  void refreshLocked() const {
    auto path = suiteFilePath(m_suiteName);
    if (!path) {
      m_disk.clear();
      m_loadedPath.reset();
      return;
    }
    if (m_cleanedFolder != path->parent_path()) {
      removeAbandonedTemporariesOf(path->parent_path());
      m_cleanedFolder = path->parent_path();
    }
    const FileStamp stamp = stampOf(*path);
    if (m_loadedPath == *path && stamp == m_stamp) return;
    // The stamp is taken before reading: if the file is replaced in between,
    // the next access sees a different stamp and reads it again.
    FileContents contents = readSuiteFile(*path);
    if (contents.error) {
      logger().error("Reading the user defaults {} as empty: {}", m_suiteName,
                     contents.error->message);
    }
    m_disk = std::move(contents.values);
    m_stamp = stamp;
    m_loadedPath = *path;
  }

  const KeyedValue* lookupLocked(std::string_view key) const {
    auto pending = m_pending.find(key);
    if (pending != m_pending.end()) {
      return pending->second.value ? &*pending->second.value : nullptr;
    }
    return findMember(m_disk, key);
  }

  std::vector<PendingEntry> pendingInOrderLocked() const {
    std::vector<PendingEntry> entries(m_pending.begin(), m_pending.end());
    std::sort(entries.begin(), entries.end(), [](const PendingEntry& a, const PendingEntry& b) {
      return a.second.sequence < b.second.sequence;
    });
    return entries;
  }

  void runFlusher() {
    std::unique_lock lock(m_mutex);
    while (true) {
      m_wake.wait(lock, [this] { return m_stopping || m_flushDue.has_value(); });
      if (m_stopping) return;
      const auto due = *m_flushDue;
      if (m_wake.wait_until(lock, due, [this] { return m_stopping; })) return;
      m_flushDue.reset();
      lock.unlock();
      auto written = flush();
      if (!written) {
        // The changes stay pending: the next change, synchronize() or the end
        // of the instance tries again.
        logger().error("Could not write the user defaults {}: {}", m_suiteName,
                       written.error().message);
      }
      lock.lock();
    }
  }

  // Applies the pending changes to the file as it is now, under the suite's
  // lock, so keys other writers stored meanwhile survive.
  Expected<void, FileError> flush() {
    std::lock_guard flushing(m_flushMutex);
    std::vector<PendingEntry> batch;
    {
      std::lock_guard lock(m_mutex);
      batch = pendingInOrderLocked();
    }
    if (batch.empty()) return {};

    auto path = suiteFilePath(m_suiteName);
    if (!path) return unexpected(std::move(path).error());
    if (auto folder = ensurePrivateFolder(path->parent_path()); !folder) {
      return unexpected(std::move(folder).error());
    }
    auto suiteLock = SuiteLock::acquire(*path);
    if (!suiteLock) return unexpected(std::move(suiteLock).error());

    FileContents contents = readSuiteFile(*path);
    if (contents.condition == FileCondition::refused) return unexpected(*contents.error);
    if (contents.condition == FileCondition::unreadable) {
      fs::path keptCopy = *path;
      keptCopy += ".corrupt";
      if (::rename(path->c_str(), keptCopy.c_str()) != 0) {
        return unexpected(makeFileError(FileErrorCode::renameFailed, errno, *path,
                                        "Could not set the unreadable user defaults aside:"));
      }
      logger().error("Unreadable user defaults {} kept as {}", m_suiteName,
                     keptCopy.filename().string());
    }

    KeyedValue::Dictionary merged = std::move(contents.values);
    for (const auto& [key, change] : batch) assignMember(merged, key, change.value);
    QByteArray bytes;
    try {
      bytes = writeBinaryPropertyList(KeyedValue(merged));
    } catch (const EncodingError& failure) {
      // set() refuses what cannot be encoded, so only a file read in with
      // such a value gets here.
      return unexpected(makeFileError(FileErrorCode::writeFailed, 0, *path,
                                      std::string("Could not encode (") + failure.what() + "):"));
    }
    removeAbandonedTemporariesOf(path->parent_path());
    auto written = writeFileAtomically(*path, bytes);
    if (!written && !written.error().targetReplaced()) return written;
    const FileStamp stamp = stampOf(*path);

    std::lock_guard lock(m_mutex);
    m_disk = std::move(merged);
    m_stamp = stamp;
    m_loadedPath = *path;
    for (const auto& [key, change] : batch) {
      auto found = m_pending.find(key);
      // A newer change of the key made during the write stays pending.
      if (found != m_pending.end() && found->second.sequence == change.sequence) {
        m_pending.erase(found);
      }
    }
    return written;
  }

  const std::string m_suiteName;

  mutable std::mutex m_mutex;
  mutable KeyedValue::Dictionary m_disk;
  mutable FileStamp m_stamp;
  mutable std::optional<fs::path> m_loadedPath;
  // The folder whose abandoned temporaries were removed when it was opened.
  mutable std::optional<fs::path> m_cleanedFolder;
  std::map<std::string, Pending, std::less<>> m_pending;
  std::uint64_t m_nextSequence = 1;

  std::mutex m_flushMutex;
  std::condition_variable m_wake;
  std::optional<std::chrono::steady_clock::time_point> m_flushDue;
  bool m_stopping = false;
  std::thread m_flusher;
};

UserDefaults::UserDefaults(std::string suiteName) {
  if (!isValidSuiteName(suiteName)) {
    throw std::invalid_argument("Not a user-defaults suite name: \"" + suiteName + "\"");
  }
  m_state = std::make_unique<State>(std::move(suiteName));
}

UserDefaults::~UserDefaults() = default;

UserDefaults& UserDefaults::standard() {
  return shared(std::string(standardSuiteName));
}

UserDefaults& UserDefaults::shared(const std::string& suiteName) {
  static std::mutex registryMutex;
  static std::map<std::string, std::unique_ptr<UserDefaults>> registry;
  std::lock_guard lock(registryMutex);
  auto& entry = registry[suiteName];
  if (!entry) entry = std::make_unique<UserDefaults>(suiteName);
  return *entry;
}

bool UserDefaults::isValidSuiteName(std::string_view suiteName) {
  return !suiteName.empty() && suiteName != "." && suiteName != ".." &&
         suiteName.find('/') == std::string_view::npos &&
         suiteName.find('\0') == std::string_view::npos;
}

const std::string& UserDefaults::suiteName() const {
  return m_state->suiteName();
}

Expected<std::filesystem::path, FileError> UserDefaults::filePath() const {
  return suiteFilePath(m_state->suiteName());
}

bool UserDefaults::hasValue(std::string_view key) const {
  return m_state->withValue(key, [](const KeyedValue* value) { return value != nullptr; });
}

std::optional<KeyedValue> UserDefaults::objectForKey(std::string_view key) const {
  return m_state->withValue(key, [](const KeyedValue* value) -> std::optional<KeyedValue> {
    if (!value) return std::nullopt;
    return *value;
  });
}

bool UserDefaults::boolForKey(std::string_view key) const {
  return m_state->withValue(
      key, [](const KeyedValue* value) { return value ? coercedBool(*value) : false; });
}

std::int64_t UserDefaults::integerForKey(std::string_view key) const {
  return m_state->withValue(key, [](const KeyedValue* value) {
    return value ? coercedInteger(*value) : std::int64_t{0};
  });
}

double UserDefaults::doubleForKey(std::string_view key) const {
  return m_state->withValue(
      key, [](const KeyedValue* value) { return value ? coercedDouble(*value) : 0.0; });
}

std::optional<std::string> UserDefaults::stringForKey(std::string_view key) const {
  return m_state->withValue(key, [](const KeyedValue* value) -> std::optional<std::string> {
    if (!value || !value->isString()) return std::nullopt;
    return value->asString();
  });
}

std::optional<QByteArray> UserDefaults::dataForKey(std::string_view key) const {
  return m_state->withValue(key, [](const KeyedValue* value) -> std::optional<QByteArray> {
    if (!value || !value->isData()) return std::nullopt;
    return value->asData();
  });
}

std::optional<KeyedValue::Array> UserDefaults::arrayForKey(std::string_view key) const {
  return m_state->withValue(key, [](const KeyedValue* value) -> std::optional<KeyedValue::Array> {
    if (!value || !value->isArray()) return std::nullopt;
    return value->asArray();
  });
}

std::optional<KeyedValue::Dictionary> UserDefaults::dictionaryForKey(std::string_view key) const {
  return m_state->withValue(key,
                            [](const KeyedValue* value) -> std::optional<KeyedValue::Dictionary> {
                              if (!value || !value->isDictionary()) return std::nullopt;
                              return value->asDictionary();
                            });
}

bool UserDefaults::set(std::string_view key, KeyedValue value) {
  if (value.isNull()) {
    removeObject(key);
    return true;
  }
  // Checked here, where the caller can hear of it, rather than when the
  // file is written.
  try {
    KeyedValue probe = KeyedValue::dictionary();
    probe.set(std::string(key), value);
    (void)writeBinaryPropertyList(probe);
  } catch (const EncodingError&) {
    return false;
  }
  m_state->change(key, std::move(value));
  return true;
}

void UserDefaults::removeObject(std::string_view key) {
  m_state->change(key, std::nullopt);
}

Expected<void, FileError> UserDefaults::synchronize() {
  return m_state->synchronize();
}

KeyedValue::Dictionary UserDefaults::dictionaryRepresentation() const {
  return m_state->dictionaryRepresentation();
}

}  // namespace quillmark
