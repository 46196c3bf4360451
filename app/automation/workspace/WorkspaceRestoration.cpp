/*
 * Brings a workspace back from its journal after recovery. For each recovered document of the
 * current grant it chooses between the copy that is already open and one rebuilt from the archive,
 * saves a fresh record for the choice, and only then registers the document and its receipts in
 * memory. Encoding, hashing and comparing run in the background, so access is checked again after
 * each wait in restoreFromJournal. The recoveryRequired flag is cleared last: an exception on the
 * way leaves it set, and a later call starts over, replacing entries already registered.
 */
#include "app/automation/native/AutomationNative.h"
#include "app/automation/workspace/AutomationJournal.h"
#include "app/automation/workspace/AutomationWorkspace.h"
#include "app/automation/workspace/BackgroundWork.h"
#include "app/model/CaptureDocument.h"
#include "app/model/ImportedPDF.h"
#include "app/model/LastCaptureArchive.h"
#include "app/render/PNGCompression.h"
#include "app/render/RenderError.h"
#include "platform/coding/Json.h"
#include "platform/coding/Sha256.h"
#include "shared/automation/AutomationContract.h"

#include <stdexcept>

namespace quillmark {

namespace {

struct Comparison {
  std::string sourceHash;
  // Covers the PDF page and the archive only; the caller compares the hash itself.
  bool sameState = false;
};

// What the hashing and comparison off the main thread read of the open
// document, taken on the main thread.
struct OpenState {
  ImageRef image;
  std::optional<QByteArray> pdfData;
  std::optional<std::int64_t> pdfPageNumber;
  LastCaptureArchive archive;
};

// Hashes the open image as PNG bytes, so a match with a stored hash depends on the encoder giving
// the same bytes for the same pixels. The open archive is held against the rebuilt one, not the
// stored one, because both then come out of CaptureDocument::archive and differ only where the
// documents do. An image that cannot be encoded throws and ends the restoration.
Comparison compare(const OpenState& open, const LastCaptureArchive& stored,
                   const LastCaptureArchive& rebuilt, const CancellationToken& token) {
  token.throwIfCancelled();
  Expected<QByteArray, RenderError> png = PNGCompression::pngData(open.image.image());
  if (!png) throw std::runtime_error(std::string(errorDescription(png.error())));
  Comparison comparison;
  comparison.sourceHash = sha256Hex(*png).toStdString();
  token.throwIfCancelled();
  // Neither archive carries image bytes; the image is compared by its hash.
  comparison.sameState = open.pdfData == stored.pdfData &&
                         open.pdfPageNumber == stored.pdfPageNumber &&
                         writeJson(open.archive.encode(), JsonForm::canonical) ==
                             writeJson(rebuilt.encode(), JsonForm::canonical);
  return comparison;
}

// Releases a source reservation on every way out of one document's restoration.
class ReservationRelease {
 public:
  ReservationRelease(std::shared_ptr<AutomationJournal> journal, Uuid reservation)
      : m_journal(std::move(journal)), m_reservation(reservation) {}
  // A destructor cannot wait for a coroutine, so the release runs as a task of its own. The
  // closure copies the journal pointer and the id because the task may outlive this object.
  ~ReservationRelease() {
    auto release = [journal = m_journal, reservation = m_reservation]() -> Task<> {
      co_await releaseSourceReservation(journal, reservation);
    };
    startTask(std::move(release));
  }
  // A copy would release the same reservation a second time.
  ReservationRelease(const ReservationRelease&) = delete;
  ReservationRelease& operator=(const ReservationRelease&) = delete;

 private:
  std::shared_ptr<AutomationJournal> m_journal;
  Uuid m_reservation;
};

}  // namespace

Task<> AutomationWorkspace::restoreFromJournal(CancellationToken token) {
  if (!recoveryRequired || !journal) co_return;
  // The grant and the journal are copied before the first wait, since the members may change while
  // this coroutine is suspended. Each later check then tests the grant the restoration began with.
  const Uuid grant = generation;
  const std::shared_ptr<AutomationJournal> store = journal;
  const auto check = [this, grant, token] {
    requireAccess(grant, Committed::no);
    token.throwIfCancelled();
  };

  const Date started = currentDate();
  AutomationJournal::Recovery recovery = co_await store->recover(grant, started);
  requireAccess(grant, Committed::no);

  for (const AutomationJournal::RecoveredDocument& recovered : recovery.documents) {
    const AutomationStoredDocument& stored = recovered.document;
    // A record without a grant is skipped too, as an empty optional never equals a grant.
    if (stored.grantID != grant) continue;
    const bool owned = stored.owned.value_or(true);
    if (!owned && !access.existingDocuments) continue;
    const Uuid reservation = Uuid::random();
    const ReservationRelease release(store, reservation);

    std::shared_ptr<CaptureDocument> open;
    if (native) {
      for (const std::shared_ptr<CaptureDocument>& candidate : native->documents()) {
        if (candidate && candidate->id() == stored.archive.id) {
          open = candidate;
          break;
        }
      }
    }
    const std::shared_ptr<CaptureDocument> rebuilt =
        CaptureDocument::fromArchive(stored.archive, recovered.image);
    std::shared_ptr<CaptureDocument> chosen = rebuilt;
    std::string chosenHash = stored.sourceHash;
    bool savesReservedSource = false;

    if (open) {
      // Read before the first wait, so that an edit made during hashing or storing shows up in
      // unchanged. If it reads 7 here and 8 afterwards, the comparison is stale and the rebuilt
      // copy stays chosen.
      const std::int64_t revision = open->revision();
      OpenState state{open->image(), std::nullopt, std::nullopt, open->archive()};
      if (const auto& page = open->pdfPage()) {
        if (page->source) state.pdfData = page->source->data();
        state.pdfPageNumber = page->number;
      }
      const LastCaptureArchive rebuiltArchive = rebuilt->archive();
      const LastCaptureArchive storedArchive = stored.archive;
      std::function<Comparison(const CancellationToken&)> work =
          [state, storedArchive, rebuiltArchive](const CancellationToken& cancellation) {
            return compare(state, storedArchive, rebuiltArchive, cancellation);
          };
      const Comparison comparison =
          co_await awaitBackgroundWork<Comparison>(std::move(work), token);
      check();
      const auto unchanged = [&] {
        return open->revision() == revision && open->image() == state.image;
      };
      if (unchanged()) {
        if (owned) {
          if (comparison.sourceHash == stored.sourceHash && comparison.sameState) {
            chosen = open;
            chosenHash = comparison.sourceHash;
          }
        } else {
          // The user's own document: its current image becomes the stored source.
          const std::string storedHash =
              co_await store->storeSource(open->image().image(), reservation);
          check();
          // Storing the source suspends as well, so the test is repeated. If the document changed
          // meanwhile, the rebuilt copy and the old hash stand, and the reservation is released
          // without being used by a save.
          if (unchanged()) {
            chosen = open;
            chosenHash = storedHash;
            savesReservedSource = true;
          }
        }
      }
    }

    co_await prepareRestoredDocument(chosen, chosenHash);
    check();

    // Save order counts within one grant and incarnation. With a new incarnation, a rebuilt
    // document whose revision is below the stored sequence is not taken for an older save.
    const Document document(chosen, Uuid::random(), chosenHash, owned);
    AutomationStoredDocument fresh;
    fresh.schema = AutomationStoredDocument::currentSchema;
    fresh.grantID = grant;
    fresh.incarnation = document.incarnation;
    fresh.sequence = chosen->revision();
    fresh.owned = owned;
    fresh.sourceHash = chosenHash;
    fresh.archive = chosen->archive();
    // The record keeps the receipts of any age; the loop below admits only those within
    // receiptLifetime to memory.
    fresh.receipts = stored.receipts;
    fresh.modified = currentDate();
    const std::optional<Uuid> saveReservation =
        savesReservedSource ? std::optional<Uuid>(reservation) : std::nullopt;
    co_await store->saveDocument(fresh, saveReservation);
    check();

    documents.insert_or_assign(chosen->id(), document);
    for (const AutomationReceipt& receipt : stored.receipts) {
      if (ageOf(receipt.created) <= AutomationContract::receiptLifetime) {
        receipts.insert_or_assign(receipt.key, receipt);
      }
    }
  }

  // Runs after the documents, so an operation's receipt replaces a document's receipt with the
  // same key.
  for (const AutomationReceipt& receipt : recovery.operations) {
    if (receipt.grantID == grant) receipts.insert_or_assign(receipt.key, receipt);
  }
  // Has to follow both loops that fill receipts: a key with a known outcome must not also count as
  // interrupted.
  for (const AutomationReceipt& receipt : recovery.interrupted) {
    if (receipt.grantID == grant && !receipts.contains(receipt.key)) {
      interrupted.insert_or_assign(receipt.key, receipt);
    }
  }
  recoveryRequired = false;
}

}  // namespace quillmark
