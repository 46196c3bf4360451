#pragma once

// One private folder of JSON records and content-addressed PNG sources: the
// assistant workspace's documents and receipts, or the retained editors. The
// journal is an actor: every operation runs on its own serial executor, off the
// main thread, one at a time and without suspending; the Task-returning
// methods hop there and back. Operations throw AutomationFailure, or
// JournalFileError where the file system's own failure is passed on.

#include "app/automation/workspace/WorkspaceRecords.h"
#include "app/model/ImageRef.h"
#include "platform/coding/Uuid.h"
#include "platform/files/FileError.h"
#include "platform/tasks/Task.h"

#include <QByteArray>
#include <QImage>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace quillmark {

class SerialExecutor;

// A file system failure passed on as it came (creating or listing the folder,
// deleting an entry, reading a missing source's status).
class JournalFileError : public std::runtime_error {
 public:
  explicit JournalFileError(FileError error)
      : std::runtime_error(error.message), m_error(std::move(error)) {}
  const FileError& error() const { return m_error; }

 private:
  FileError m_error;
};

class AutomationJournal {
 public:
  enum class WriteBoundary { beforeRename, afterRename };
  // Called at both boundaries of every record write; throwing injects a failure.
  using FaultHook = std::function<void(WriteBoundary)>;

  struct RecoveredDocument {
    AutomationStoredDocument document;
    // Shared by every document of the scan with the same source.
    ImageRef image;
  };

  struct Recovery {
    std::vector<RecoveredDocument> documents;
    std::vector<AutomationReceipt> interrupted;
    std::vector<AutomationReceipt> operations;
  };

  // Limits of the folder after any write.
  static constexpr std::size_t maximumEntries = 4096;
  static constexpr std::int64_t maximumBytes = 1'073'741'824;
  static constexpr std::size_t maximumReservations = 128;
  static constexpr std::int64_t maximumSourceBytes = 134'217'728;
  static constexpr std::int64_t maximumRecoveredBytes = 268'435'456;
  // The retained history a document record keeps, in JSON bytes; the oldest
  // actions beyond it stay out of the record.
  static constexpr std::int64_t maximumHistoryBytes = 2'097'152;

  explicit AutomationJournal(std::filesystem::path root, FaultHook fault = {});
  ~AutomationJournal();
  AutomationJournal(const AutomationJournal&) = delete;
  AutomationJournal& operator=(const AutomationJournal&) = delete;

  const std::filesystem::path& root() const;

  // "AssistantWorkspace" and "RetainedEditors" beside LastCapture.plist.
  static std::filesystem::path assistantWorkspaceFolder(const std::filesystem::path& support);
  static std::filesystem::path retainedEditorsFolder(const std::filesystem::path& support);

  Task<> prepareRoot();
  Task<> writeRecord(QByteArray bytes, std::filesystem::path destination, bool committed);
  // The source hash of the image's PNG, now kept for `reservation` until a
  // save consumes it.
  Task<std::string> storeSource(QImage image, Uuid reservation);
  Task<> releaseSourceReservation(Uuid reservation);
  Task<> saveDocument(AutomationStoredDocument document, std::optional<Uuid> reservation);
  Task<Recovery> recover(std::optional<Uuid> grant, Date now);
  Task<> releaseDocument(Uuid document, std::optional<Uuid> incarnation,
                         std::vector<AutomationReceipt> receipts);
  Task<> removeDocuments(std::unordered_set<Uuid> keeping);
  Task<> removeRetiredRecords(Uuid grant);
  Task<> removeOrphanedSources();

  // The two records around an effect that cannot be repeated safely: the
  // intent before it, the receipt once its result is known, then the intent
  // cleared. Both are named by the record key of the grant and idempotency key.
  Task<> recordIntent(std::string key, std::string fingerprint, std::string tool,
                      std::optional<Uuid> grant);
  // A missing intent is no error; the file system's removal failure passes on.
  Task<> clearIntent(std::string key, std::optional<Uuid> grant);
  Task<> recordOperation(AutomationReceipt receipt);

  // What an intent's "outcome" says may have happened, by tool.
  static std::string intentOutcome(const std::string& tool);

  // The actor's state and its synchronous operations; touched only on the
  // executor (or by a process that owns the folder alone, such as a test child).
  class Store {
   public:
    Store(std::filesystem::path root, FaultHook fault);

    const std::filesystem::path& root() const { return m_root; }
    void prepareRoot() const;
    void writeRecord(const QByteArray& bytes, const std::filesystem::path& destination,
                     bool committed) const;
    std::string storeSource(const QImage& image, const Uuid& reservation);
    void releaseSourceReservation(const Uuid& reservation);
    void saveDocument(const AutomationStoredDocument& document,
                      const std::optional<Uuid>& reservation);
    Recovery recover(const std::optional<Uuid>& grant, Date now) const;
    void releaseDocument(const Uuid& document, const std::optional<Uuid>& incarnation,
                         const std::vector<AutomationReceipt>& receipts, Date now) const;
    void removeDocuments(const std::unordered_set<Uuid>& keeping) const;
    void removeRetiredRecords(const Uuid& grant) const;
    void removeOrphanedSources() const;
    void recordIntent(const std::string& key, const std::string& fingerprint,
                      const std::string& tool, const std::optional<Uuid>& grant, Date now) const;
    void clearIntent(const std::string& key, const std::optional<Uuid>& grant) const;
    void recordOperation(const AutomationReceipt& receipt) const;

   private:
    std::filesystem::path m_root;
    std::unordered_map<Uuid, std::string> m_sourceReservations;
    FaultHook m_fault;
    // The temporaries killed writes left are removed when the folder is first prepared.
    mutable bool m_sweptTemporaries = false;
  };

 private:
  std::unique_ptr<Store> m_store;
  std::unique_ptr<SerialExecutor> m_executor;
};

}  // namespace quillmark
