#include "app/automation/workspace/JournalFolder.h"

#include "app/automation/workspace/AutomationJournal.h"
#include "app/automation/workspace/PrivateRecord.h"
#include "platform/files/FileRemoval.h"
#include "shared/automation/AutomationContract.h"

#include <sys/stat.h>

#include <system_error>

namespace quillmark::journal_detail {

AutomationFailure failure(std::string code, std::string message, bool committed, bool retryable) {
  return AutomationFailure(std::move(code), std::move(message), Committed{committed},
                           Retryable{retryable});
}

std::vector<std::string> listFolder(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::directory_iterator entries(folder, error);
  std::vector<std::string> names;
  for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
    names.push_back(entries->path().filename().string());
  }
  if (error) {
    throw JournalFileError(
        makeFileError(FileErrorCode::openFailed, error.value(), folder, "Could not list"));
  }
  return names;
}

std::optional<EntryStatus> entryStatus(const std::filesystem::path& entry) {
  struct stat status {};
  if (::lstat(entry.c_str(), &status) != 0) return std::nullopt;
  return EntryStatus{S_ISREG(status.st_mode), static_cast<std::int64_t>(status.st_size)};
}

void removeEntry(const std::filesystem::path& entry) {
  if (auto removed = removeFile(entry); !removed) throw JournalFileError(removed.error());
}

bool endsWith(std::string_view name, std::string_view suffix) {
  return name.ends_with(suffix);
}

QByteArray readJsonRecord(const std::filesystem::path& file) {
  return readPrivateRecord(file, AutomationContract::maximumMessageBytes);
}

}  // namespace quillmark::journal_detail
