/*
 * Keeps source images and document records in a private folder and works on it one piece at a
 * time. The asynchronous methods pass their arguments to a serial executor, which runs the
 * matching Store method, so calls do not overlap on the store's reservations or its sweep flag. A
 * new image goes through storeSource, which writes it under its hash and holds a reservation;
 * saveDocument then checks that reservation, trims the history, writes the record and gives the
 * reservation up. Both write through writeRecord, which enforces the folder's limits and replaces
 * files atomically.
 */
#include "app/automation/workspace/AutomationJournal.h"

#include "app/automation/workspace/JournalFolder.h"
#include "app/automation/workspace/PrivateRecord.h"
#include "app/render/PNGCompression.h"
#include "app/render/RenderError.h"
#include "platform/coding/DateCoding.h"
#include "platform/coding/Json.h"
#include "platform/coding/KeyedReader.h"
#include "platform/coding/Sha256.h"
#include "platform/files/AtomicWrite.h"
#include "platform/files/PrivateFolder.h"
#include "platform/tasks/SerialExecutor.h"
#include "shared/automation/AutomationContract.h"

#include <chrono>
#include <exception>

namespace quillmark {

using namespace journal_detail;

namespace {

Date currentDate() {
  return dateFromTimePoint(std::chrono::system_clock::now());
}

// Turns a file error into the failure the assistant sees, split by whether the destination may
// already have changed. Only notDurable gives STORAGE_UNCERTAIN, because the new file is then in
// place, and only there is committed passed on. The other codes give STORAGE_FAILED.
[[noreturn]] void failWrite(const FileError& error, bool committed, bool hookFailedAfterRename) {
  switch (error.code) {
    case FileErrorCode::openFailed:
      throw failure("STORAGE_FAILED",
                    "Could not open the assistant workspace for synchronization.");
    case FileErrorCode::createFailed:
    case FileErrorCode::alreadyExists:
    case FileErrorCode::symbolicLink:
    case FileErrorCode::notRegularFile:
    case FileErrorCode::invalidPath:
      throw failure("STORAGE_FAILED", "Could not create a private workspace record.");
    case FileErrorCode::writeFailed:
      throw failure("STORAGE_FAILED", "Could not write the assistant workspace.");
    case FileErrorCode::notDurable:
      if (hookFailedAfterRename) {
        throw failure("STORAGE_UNCERTAIN",
                      "The record was replaced but storage confirmation failed. Recover the "
                      "operation before retrying.",
                      committed);
      }
      throw failure("STORAGE_UNCERTAIN",
                    "The workspace record was written but its storage durability is uncertain. "
                    "Recover the operation before retrying.",
                    committed);
    default:
      throw failure("STORAGE_FAILED", "Could not save the assistant workspace atomically.");
  }
}

// Each retained action holds the whole annotation list before and after it,
// so the history grows with the square of the annotations: past the budget,
// the oldest undo actions go first, then the farthest redo actions. What is
// kept is a shorter history of the same form, which every reader takes as it
// is: the newest actions still lead from the stored state.
AutomationStoredDocument withinHistoryBudget(const AutomationStoredDocument& document) {
  const std::optional<CaptureHistory>& history = document.archive.history;
  if (!history || (history->undo.empty() && history->redo.empty())) return document;
  // Kept from the action nearest the stored state outwards (the redo list
  // from its next action, then the undo list from its newest), so that only
  // what is kept and the first action left out are measured.
  std::int64_t total = 0;
  // Adds the action's encoded size and one more byte to a running total, even for the action that
  // breaks the limit. The loops stop at that first refusal, so a smaller action farther away is
  // not tried.
  const auto fits = [&total](const CaptureHistory::Action& action) {
    total += std::int64_t(writeJson(action.encode(), JsonForm::standard).size()) + 1;
    return total <= AutomationJournal::maximumHistoryBytes;
  };
  std::size_t redoKept = 0, undoKept = 0;
  // The next redo action sits at the back of the list, so the index runs from the last element
  // towards the first.
  while (redoKept < history->redo.size() &&
         fits(history->redo[history->redo.size() - 1 - redoKept]))
    ++redoKept;
  // Undo actions are measured only if the whole redo list fitted. If two of three redo actions
  // fit, undoKept stays 0 and the undo list is emptied below.
  if (redoKept == history->redo.size()) {
    while (undoKept < history->undo.size() &&
           fits(history->undo[history->undo.size() - 1 - undoKept]))
      ++undoKept;
  }
  if (redoKept == history->redo.size() && undoKept == history->undo.size()) return document;
  AutomationStoredDocument bounded = document;
  CaptureHistory& kept = *bounded.archive.history;
  // Erasing from the front keeps the tail. With five undo actions and undoKept at 2, elements 0 to
  // 2 go and the newest two stay.
  kept.undo.erase(kept.undo.begin(), kept.undo.end() - std::ptrdiff_t(undoKept));
  kept.redo.erase(kept.redo.begin(), kept.redo.end() - std::ptrdiff_t(redoKept));
  return bounded;
}

}  // namespace

// MARK: - Actor

AutomationJournal::AutomationJournal(std::filesystem::path root, FaultHook fault)
    : m_store(std::make_unique<Store>(std::move(root), std::move(fault))),
      m_executor(std::make_unique<SerialExecutor>("com.quillmark.automation.journal")) {}

// The executor finishes what was posted before the state it works on goes.
AutomationJournal::~AutomationJournal() {
  m_executor.reset();
}

const std::filesystem::path& AutomationJournal::root() const {
  return m_store->root();
}

std::filesystem::path AutomationJournal::assistantWorkspaceFolder(
    const std::filesystem::path& support) {
  return support / "AssistantWorkspace";
}

std::filesystem::path AutomationJournal::retainedEditorsFolder(
    const std::filesystem::path& support) {
  return support / "RetainedEditors";
}

// Values go to the executor as arguments: the work reads only its own copies.
Task<> AutomationJournal::prepareRoot() {
  co_await m_executor->run(&Store::prepareRoot, m_store.get());
}

Task<> AutomationJournal::writeRecord(QByteArray bytes, std::filesystem::path destination,
                                      bool committed) {
  co_await m_executor->run(&Store::writeRecord, m_store.get(), bytes, destination, committed);
}

Task<std::string> AutomationJournal::storeSource(QImage image, Uuid reservation) {
  // Encoding, hashing and writing all run on the executor, so journal work queued behind a large
  // image waits for it.
  co_return co_await m_executor->run(&Store::storeSource, m_store.get(), image, reservation);
}

Task<> AutomationJournal::releaseSourceReservation(Uuid reservation) {
  co_await m_executor->run(&Store::releaseSourceReservation, m_store.get(), reservation);
}

Task<> AutomationJournal::saveDocument(AutomationStoredDocument document,
                                       std::optional<Uuid> reservation) {
  co_await m_executor->run(&Store::saveDocument, m_store.get(), document, reservation);
}

Task<AutomationJournal::Recovery> AutomationJournal::recover(std::optional<Uuid> grant, Date now) {
  co_return co_await m_executor->run(&Store::recover, m_store.get(), grant, now);
}

Task<> AutomationJournal::releaseDocument(Uuid document, std::optional<Uuid> incarnation,
                                          std::vector<AutomationReceipt> receipts) {
  // Read before the work is queued, so the date does not depend on how long the executor is busy
  // with earlier work.
  const Date now = currentDate();
  co_await m_executor->run(&Store::releaseDocument, m_store.get(), document, incarnation, receipts,
                           now);
}

Task<> AutomationJournal::removeDocuments(std::unordered_set<Uuid> keeping) {
  co_await m_executor->run(&Store::removeDocuments, m_store.get(), keeping);
}

Task<> AutomationJournal::removeRetiredRecords(Uuid grant) {
  co_await m_executor->run(&Store::removeRetiredRecords, m_store.get(), grant);
}

Task<> AutomationJournal::removeOrphanedSources() {
  co_await m_executor->run(&Store::removeOrphanedSources, m_store.get());
}

// MARK: - Storage

AutomationJournal::Store::Store(std::filesystem::path root, FaultHook fault)
    : m_root(std::move(root)), m_fault(std::move(fault)) {}

// writeRecord calls this first each time, so the folder is made or checked before a record goes
// into it. Repeated calls are cheap in one respect: the sweep is done once.
void AutomationJournal::Store::prepareRoot() const {
  Expected<void, FileError> prepared = ensurePrivateFolder(m_root);
  if (prepared) {
    // Once per opening: every write a kill interrupted left its temporary
    // here, and the folder's limits count them.
    if (!m_sweptTemporaries) {
      removeAbandonedTemporariesOf(m_root);
      // Set only after the sweep has returned, so a sweep that throws is tried again on the next
      // call.
      m_sweptTemporaries = true;
    }
    return;
  }
  // The listed codes become a STORAGE_FAILED with a message for the assistant; other codes travel
  // on as a JournalFileError carrying the original error.
  switch (prepared.error().code) {
    case FileErrorCode::symbolicLink:
    case FileErrorCode::notDirectory:
    case FileErrorCode::foreignOwner:
    case FileErrorCode::permissionsFailed:
      throw failure("STORAGE_FAILED", "The private assistant workspace is not writable.");
    default:
      throw JournalFileError(prepared.error());
  }
}

void AutomationJournal::Store::writeRecord(const QByteArray& bytes,
                                           const std::filesystem::path& destination,
                                           bool committed) const {
  prepareRoot();

  // The limits hold after the write; the destination's own file is about to
  // be replaced, so it counts for nothing.
  const std::string destinationName = destination.filename().string();
  std::size_t count = 0;
  std::int64_t total = 0;
  for (const std::string& name : listFolder(m_root)) {
    if (name == destinationName) continue;
    ++count;
    // An entry that is not a regular file, or whose status cannot be read, takes up a place but
    // adds no bytes.
    if (auto status = entryStatus(m_root / name); status && status->regularFile) {
      total += status->size;
    }
  }
  // The destination needs a place too, so the other entries may number at most maximumEntries - 1.
  // If the limit were 10, nine others would pass and ten would be refused, even when the write
  // replaces an existing file.
  if (count > maximumEntries - 1 || total + bytes.size() > maximumBytes) {
    throw failure("STORAGE_LIMIT",
                  "Saved assistant work has reached its private storage limit. Remove retired "
                  "connection files in Assistant Connections, or close and release unused "
                  "documents.");
  }

  // The hook's own error is passed on before the rename; after it, the write
  // reports uncertainty instead.
  std::exception_ptr hookError;
  bool hookFailedAfterRename = false;
  AtomicWriteOptions options;
  if (m_fault) {
    // The lambda refers to locals of this function, so it must not be kept after
    // writeFileAtomically returns. The hook's exception is stored and turned into an error value,
    // so it does not unwind through the file code.
    options.faultHook = [&](WriteStage stage) -> Expected<void, FileError> {
      try {
        m_fault(stage == WriteStage::beforeRename ? WriteBoundary::beforeRename
                                                  : WriteBoundary::afterRename);
        return {};
      } catch (...) {
        hookError = std::current_exception();
        hookFailedAfterRename = stage == WriteStage::afterRename;
        return unexpected(makeFileError(FileErrorCode::writeFailed, 0, destination,
                                        "A fault was injected while writing"));
      }
    };
  }
  Expected<void, FileError> written = writeFileAtomically(destination, bytes, options);
  if (written) return;
  if (hookError && !hookFailedAfterRename) std::rethrow_exception(hookError);
  failWrite(written.error(), committed, hookFailedAfterRename);
}

// MARK: - Sources and documents

std::string AutomationJournal::Store::storeSource(const QImage& image, const Uuid& reservation) {
  // A reservation already in the table may be used again even when the table is full; only a new
  // one needs a place. The refusal comes before the work of encoding.
  if (!m_sourceReservations.empty() && !m_sourceReservations.contains(reservation) &&
      m_sourceReservations.size() >= maximumReservations) {
    throw failure("DOCUMENT_BUSY", "Wait for pending source storage to finish.", false, true);
  }
  Expected<QByteArray, RenderError> png = PNGCompression::pngData(image);
  if (!png) throw failure("OPERATION_FAILED", std::string(errorDescription(png.error())));
  if (png->size() > maximumSourceBytes) {
    throw failure("LIMIT_EXCEEDED", "The encoded image exceeds the workspace limit.");
  }
  // The hash covers the encoded PNG bytes, not the pixels in memory, and it also gives the file
  // its name. Images that encode to the same bytes therefore share one file.
  std::string hash = sha256Hex(*png).toStdString();
  const std::filesystem::path file = m_root / JournalFiles::sourceFileName(hash);
  std::error_code error;
  // symlink_status does not follow links, so a dangling link under this name counts as existing
  // and goes to the checked read. A status error gives a type other than not_found and takes the
  // same path.
  if (std::filesystem::symlink_status(file, error).type() !=
      std::filesystem::file_type::not_found) {
    // Sources are content-addressed: an existing file is reused once proven.
    const QByteArray stored = readPrivateRecord(file, maximumSourceBytes);
    if (sha256Hex(stored).toStdString() != hash) {
      throw failure("CORRUPT_WORKSPACE", "A saved source image failed integrity validation.");
    }
  } else {
    writeRecord(*png, file, false);
  }
  // Set only after the file was written or proven, so a failed store leaves no new reservation.
  // Using the same reservation for another image replaces the earlier hash.
  m_sourceReservations[reservation] = hash;
  return hash;
}

// Erasing an id that is not in the table does nothing, so a release may follow a saveDocument that
// already gave the reservation up.
void AutomationJournal::Store::releaseSourceReservation(const Uuid& reservation) {
  m_sourceReservations.erase(reservation);
}

void AutomationJournal::Store::saveDocument(const AutomationStoredDocument& document,
                                            const std::optional<Uuid>& reservation) {
  // With a reservation, the record may name only the source held under it. A mismatch stops here,
  // before the document's file is touched.
  if (reservation) {
    auto found = m_sourceReservations.find(*reservation);
    if (found == m_sourceReservations.end() || found->second != document.sourceHash) {
      throw failure("STORAGE_FAILED", "The source storage reservation is unavailable.");
    }
  }
  const std::filesystem::path file = m_root / JournalFiles::documentFileName(document.archive.id);
  if (document.sequence) {
    // A save that lost a race with a newer one of the same state is dropped.
    std::optional<AutomationStoredDocument> current;
    try {
      // If reading or decoding throws, current stays empty and the save goes ahead as it would for
      // a new record.
      current = decodeRecord<AutomationStoredDocument>(readJsonRecord(file));
    } catch (const std::exception&) {
    }
    // Only a strictly older sequence is dropped: with 7 stored, an arriving 5 is skipped, while 7
    // or 8 is written. Under another grant or incarnation the sequences are not compared. A stored
    // record without a sequence counts as -1.
    if (current && current->grantID == document.grantID &&
        current->incarnation == document.incarnation &&
        *document.sequence < current->sequence.value_or(-1)) {
      // The caller sees an ordinary return, and a reservation passed in stays held until it is
      // released.
      return;
    }
  }
  // The history is trimmed before the size is measured, so a long history alone is shortened
  // first, and the limit below applies to what remains.
  const QByteArray json = recordJson(withinHistoryBudget(document));
  if (json.size() > AutomationContract::maximumMessageBytes) {
    throw failure("LIMIT_EXCEEDED", "The document history exceeds the workspace limit.");
  }
  // Passing true makes an uncertain write of a document count as committed. The write in
  // storeSource passes false, since a source alone changes no document record.
  writeRecord(json, file, true);
  // Given up only once the record that names the source is written. If the write throws, the
  // reservation is still there for another attempt.
  if (reservation) m_sourceReservations.erase(*reservation);
}

}  // namespace quillmark
