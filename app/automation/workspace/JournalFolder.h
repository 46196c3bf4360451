#pragma once

// Internal to the journal: its failures and the plain file work on its folder.

#include "platform/coding/KeyedValue.h"
#include "shared/automation/AutomationFailure.h"

#include <QByteArray>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmark::journal_detail {

AutomationFailure failure(std::string code, std::string message, bool committed = false,
                          bool retryable = false);

// The names of the folder's entries, hidden ones included; a listing failure
// is thrown as JournalFileError.
std::vector<std::string> listFolder(const std::filesystem::path& folder);

struct EntryStatus {
  bool regularFile = false;
  std::int64_t size = 0;
};
// Without following a symbolic link; nothing when the status cannot be read.
std::optional<EntryStatus> entryStatus(const std::filesystem::path& entry);

// Unlinks one entry (never a folder, never through a link); an absent one is
// fine, any other failure is thrown as JournalFileError.
void removeEntry(const std::filesystem::path& entry);

bool endsWith(std::string_view name, std::string_view suffix);

// Removes the temporaries that killed writes left in the folder, logging how
// many; a failure only leaves them for the next time the folder is opened.
void removeAbandonedTemporariesOf(const std::filesystem::path& folder);

// A record that cannot be read is renamed "<name>.corrupt" with the reason
// logged, so that the records beside it still count; its source image, when
// the record still names one, is kept beside it as "<hash>.png.corrupt"
// (a second name, so another record's use of it is not disturbed).
// A failure to set it aside is thrown as JournalFileError.
void setAsideRecord(const std::filesystem::path& record, std::string_view reason);

// readPrivateRecord with the contract's message limit.
QByteArray readJsonRecord(const std::filesystem::path& file);

// Seconds from `earlier` to `later`.
inline double age(Date later, Date earlier) {
  return later.secondsSinceReferenceDate - earlier.secondsSinceReferenceDate;
}

}  // namespace quillmark::journal_detail
