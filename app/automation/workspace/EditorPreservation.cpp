/*
 * Copies the open and recovered documents into the journal and then removes records of documents
 * no longer kept. Each pass gathers the documents, snapshots them all, writes them one by one, and
 * gathers again to see whether anything moved during the writes. Only a pass that ends with the
 * same state may delete old records; otherwise the work is repeated, up to maximumPasses times. A
 * flag on the object turns away a second save while one is running.
 */
#include "app/automation/workspace/EditorPreservation.h"

#include "app/automation/workspace/AutomationJournal.h"
#include "app/automation/workspace/JournalFolder.h"
#include "app/model/CaptureDocument.h"
#include "platform/coding/DateCoding.h"
#include "shared/automation/AutomationContract.h"

#include <chrono>
#include <map>

namespace quillmark {

using journal_detail::failure;

namespace {

using Gathered = std::map<Uuid, std::shared_ptr<CaptureDocument>>;

// The state of one document at the start of a pass: it is what gets written, and also what the
// document is compared with afterwards.
struct CopiedState {
  std::shared_ptr<CaptureDocument> document;
  LastCaptureArchive archive;
  std::int64_t revision = 0;
  ImageRef image;
};

Gathered gather(const EditorPreservation::KeptDocuments& kept,
                const std::shared_ptr<CaptureDocument>& extra) {
  Gathered documents;
  auto add = [&](const std::shared_ptr<CaptureDocument>& document) {
    if (document) documents.insert_or_assign(document->id(), document);
  };
  for (const auto& document : kept.recovered) add(document);
  for (const auto& document : kept.retained) add(document);
  add(kept.current);
  if (extra) {
    // The same object may be passed as extra and be kept already; only a different object under
    // the same identifier is a conflict.
    if (auto taken = documents.find(extra->id());
        taken != documents.end() && taken->second != extra) {
      throw failure("DOCUMENT_CONFLICT", "Different native work with this ID was preserved.");
    }
    add(extra);
  }
  return documents;
}

// Equal sizes plus every old identifier found again mean the same set. Each document must then
// also be the same object with the same revision and image.
bool unchanged(const Gathered& before, const Gathered& after,
               const std::vector<CopiedState>& states) {
  if (before.size() != after.size()) return false;
  for (const auto& [id, document] : before) {
    if (!after.contains(id)) return false;
  }
  for (const CopiedState& state : states) {
    auto now = after.find(state.document->id());
    if (now == after.end() || now->second != state.document) return false;
    if (state.document->revision() != state.revision || !(state.document->image() == state.image)) {
      return false;
    }
  }
  return true;
}

// Runs as a task of its own because co_await is not allowed inside a catch block, where one caller
// needs it. A failed release is dropped and does not hide the save's own error.
void releaseLater(AutomationJournal& journal, Uuid reservation) {
  startTask([&journal, reservation]() -> Task<> {
    try {
      co_await journal.releaseSourceReservation(reservation);
    } catch (...) {
    }
  });
}

}  // namespace

EditorPreservation::EditorPreservation(AutomationJournal& journal, Gather gather)
    : m_journal(journal), m_gather(std::move(gather)) {}

Task<> EditorPreservation::preserve(std::shared_ptr<CaptureDocument> extra) {
  if (m_running) {
    throw failure("DOCUMENT_BUSY", "Wait for the current document save to finish.", false, true);
  }
  m_running = true;
  // Declared after the busy check, so a refused call does not clear the flag of the running save.
  // The destructor clears it on return and on exceptions alike.
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{m_running};

  for (int pass = 0; pass < maximumPasses; ++pass) {
    const KeptDocuments kept = m_gather();
    const Gathered gathered = gather(kept, extra);
    // A lone document is the last capture, which its own store keeps.
    if (gathered.size() <= 1 && kept.retained.empty() && kept.recovered.empty()) co_return;
    if (gathered.size() > static_cast<std::size_t>(AutomationContract::maximumDocuments)) {
      throw failure("LIMIT_EXCEEDED", "Close an unused editor before retaining another image.");
    }

    // All snapshots are taken before the first wait, so an edit made while one document is written
    // cannot leak into the copy of another.
    std::vector<CopiedState> states;
    for (const auto& [id, document] : gathered) {
      states.push_back({document, document->archive(), document->revision(), document->image()});
    }
    for (const CopiedState& state : states) {
      const Uuid reservation = Uuid::random();
      try {
        AutomationStoredDocument record;
        record.incarnation = state.document->incarnationID();
        record.sequence = state.revision;
        record.sourceHash = co_await m_journal.storeSource(state.image.image(), reservation);
        record.archive = state.archive;
        // The image is stored separately and found through sourceHash, so the record does not
        // carry it twice.
        record.archive.imageData.clear();
        record.modified = dateFromTimePoint(std::chrono::system_clock::now());
        co_await m_journal.saveDocument(record, reservation);
      } catch (...) {
        releaseLater(m_journal, reservation);
        throw;
      }
      releaseLater(m_journal, reservation);
    }

    const Gathered again = gather(m_gather(), extra);
    if (unchanged(gathered, again, states)) {
      // Deleting waits for a stable pass: after a change, this set might lack a document that was
      // just opened.
      std::unordered_set<Uuid> keeping;
      for (const auto& [id, document] : gathered) keeping.insert(id);
      co_await m_journal.removeDocuments(keeping);
      co_return;
    }
  }
  throw failure("DOCUMENT_BUSY",
                "Finish the current edit before switching documents. Your editor stayed open.",
                false, true);
}

}  // namespace quillmark
