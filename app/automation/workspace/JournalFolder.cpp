/*
 * Holds the file operations that the journal's folder work rests on: listing, checking and
 * removing entries, reading JSON records, and putting damaged ones aside. Failures of listing,
 * removing and renaming are thrown as JournalFileError, while the sweep for abandoned temporaries
 * only logs its failure. Setting a record aside keeps it under a new name, together with the
 * source it still names if that can be found.
 */
#include "app/automation/workspace/JournalFolder.h"

#include "app/automation/workspace/AutomationJournal.h"
#include "app/automation/workspace/PrivateRecord.h"
#include "app/automation/workspace/WorkspaceRecords.h"
#include "platform/files/AtomicWrite.h"
#include "platform/files/CheckedRead.h"
#include "platform/files/FileRemoval.h"
#include "platform/log/Logger.h"
#include "shared/automation/AutomationContract.h"

#include <QRegularExpression>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include <system_error>

namespace quillmark::journal_detail {

AutomationFailure failure(std::string code, std::string message, bool committed, bool retryable) {
  return AutomationFailure(std::move(code), std::move(message), Committed{committed},
                           Retryable{retryable});
}

// Gives bare names, not paths, in whatever order the directory yields them, subfolders included.
std::vector<std::string> listFolder(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::directory_iterator entries(folder, error);
  std::vector<std::string> names;
  for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
    names.push_back(entries->path().filename().string());
  }
  // Catches a folder that could not be opened as well as a failure halfway through, so a partial
  // list is never returned.
  if (error) {
    throw JournalFileError(
        makeFileError(FileErrorCode::openFailed, error.value(), folder, "Could not list"));
  }
  return names;
}

std::optional<EntryStatus> entryStatus(const std::filesystem::path& entry) {
  struct stat status {};
  // lstat does not follow links, so a symbolic link counts as not regular even if it points to a
  // regular file. Any failure gives nullopt, not just a missing entry.
  if (::lstat(entry.c_str(), &status) != 0) return std::nullopt;
  return EntryStatus{S_ISREG(status.st_mode), static_cast<std::int64_t>(status.st_size)};
}

void removeEntry(const std::filesystem::path& entry) {
  if (auto removed = removeFile(entry); !removed) throw JournalFileError(removed.error());
}

namespace {

const Logger& logger() {
  static const Logger instance("AssistantWorkspace");
  return instance;
}

// The source a damaged record may still name, found in its text as it is:
// a record cut short is no JSON any more.
std::optional<std::string> namedSource(const std::filesystem::path& record) {
  Expected<QByteArray, FileError> bytes =
      readPrivateFile(record, AutomationContract::maximumMessageBytes);
  if (!bytes) return std::nullopt;
  // Requires all 64 hex digits and the closing quote, so a hash cut off after 40 digits is not
  // taken for a source.
  static const QRegularExpression pattern(
      QStringLiteral(R"re("sourceHash"\s*:\s*"([0-9a-fA-F]{64})")re"));
  const QRegularExpressionMatch match = pattern.match(QString::fromLatin1(*bytes));
  if (!match.hasMatch()) return std::nullopt;
  return match.captured(1).toStdString();
}

}  // namespace

void setAsideRecord(const std::filesystem::path& record, std::string_view reason) {
  // Read before the rename, after which this path no longer leads to the record.
  const std::optional<std::string> hash = namedSource(record);
  std::filesystem::path kept = record;
  // The suffix is appended: a.json becomes a.json.corrupt. The rename replaces an earlier kept
  // copy of the same name.
  kept += ".corrupt";
  if (::rename(record.c_str(), kept.c_str()) != 0) {
    // The record is already gone, so there is nothing to keep or to log.
    if (errno == ENOENT) return;
    throw JournalFileError(makeFileError(FileErrorCode::renameFailed, errno, record,
                                         "Could not set the unreadable record aside:"));
  }
  std::string keptSource;
  if (hash) {
    const std::filesystem::path source = record.parent_path() / JournalFiles::sourceFileName(*hash);
    std::filesystem::path sourceCopy = source;
    sourceCopy += ".corrupt";
    ::unlink(sourceCopy.c_str());
    // A hard link shares the bytes and outlives removal of the original name. It fails if the
    // target exists, which is why an older copy is unlinked first; a failure only leaves the
    // source out of the log line.
    if (::link(source.c_str(), sourceCopy.c_str()) == 0)
      keptSource = " with " + sourceCopy.filename().string();
  }
  logger().error("Unreadable assistant workspace record {} kept as {}{}: {}",
                 record.filename().string(), kept.filename().string(), keptSource, reason);
}

// Clearing up is optional work, so an error here is logged and the caller carries on.
void removeAbandonedTemporariesOf(const std::filesystem::path& folder) {
  Expected<std::size_t, FileError> removed = removeAbandonedTemporaries(folder);
  if (!removed)
    logger().notice("Could not look for abandoned temporaries: {}", removed.error().message);
  else if (*removed > 0)
    logger().notice("Removed {} temporaries of interrupted assistant workspace writes", *removed);
}

bool endsWith(std::string_view name, std::string_view suffix) {
  return name.ends_with(suffix);
}

QByteArray readJsonRecord(const std::filesystem::path& file) {
  return readPrivateRecord(file, AutomationContract::maximumMessageBytes);
}

}  // namespace quillmark::journal_detail
