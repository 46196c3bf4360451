/*
 * Holds the steps that several workspace operations share: looking up an earlier outcome by key,
 * gathering a document's receipts, dropping its stages, giving back source reservations and laying
 * out markup in the background. The lookups read the same receipts and interrupted maps that
 * restoreFromJournal fills.
 */
#include "app/automation/commands/MarkupLayout.h"
#include "app/automation/workspace/AutomationJournal.h"
#include "app/automation/workspace/AutomationWorkspace.h"
#include "app/automation/workspace/BackgroundWork.h"
#include "app/model/CaptureDocument.h"
#include "shared/automation/AutomationContract.h"

#include <algorithm>

namespace quillmark {

// The limit is inclusive: a stage exactly stageLifetime old is still live.
bool AutomationWorkspace::stageIsLive(const Stage& stage) const {
  return ageOf(stage.created) <= AutomationContract::stageLifetime;
}

// The fingerprint is computed first, in the background, so access and cancellation are checked
// again before the maps are read. A known key with the same fingerprint returns the stored result
// as replay; with another fingerprint it throws. An interrupted key throws too, and an unknown one
// returns the fingerprint alone.
Task<AutomationWorkspace::ReceiptLookup> AutomationWorkspace::lookUpReceipt(
    std::string tool, AutomationValue request, std::string key, Uuid grant,
    std::string interruptedMessage, CancellationToken token) const {
  ReceiptLookup lookup;
  lookup.fingerprint = co_await backgroundFingerprint(tool, request, token);
  requireAccess(grant, Committed::no);
  token.throwIfCancelled();
  // Without a key nothing can be replayed, but the caller still gets the fingerprint.
  if (key.empty()) co_return lookup;
  if (const auto found = receipts.find(key); found != receipts.end()) {
    if (found->second.fingerprint != lookup.fingerprint)
      throw AutomationFailure::invalid("This key identifies different arguments.");
    lookup.replay = found->second.result;
    co_return lookup;
  }
  if (interrupted.contains(key))
    throw AutomationFailure("REQUEST_INTERRUPTED", std::move(interruptedMessage), Committed::no,
                            Retryable::no);
  co_return lookup;
}

// Finds the receipts by the document_id in their results; a result without that member, or with
// one that is not a string, is passed over. The sort puts the oldest first, and being stable it
// leaves receipts of the same time in map order.
std::vector<AutomationReceipt> AutomationWorkspace::documentReceipts(const Uuid& document) const {
  const std::string id = document.string();
  std::vector<AutomationReceipt> kept;
  for (const auto& [key, receipt] : receipts) {
    const AutomationValue* named = receipt.result["document_id"];
    const std::string* text = named ? named->string() : nullptr;
    if (text && *text == id && ageOf(receipt.created) <= AutomationContract::receiptLifetime) {
      kept.push_back(receipt);
    }
  }
  std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) {
    return a.created.secondsSinceReferenceDate < b.created.secondsSinceReferenceDate;
  });
  return kept;
}

void AutomationWorkspace::discardStages(const Uuid& document) {
  std::erase_if(stages,
                [&document](const auto& entry) { return entry.second.documentID == document; });
}

bool AutomationWorkspace::holdsDocument(const CaptureDocument& model) const {
  return documents.contains(model.id());
}

// Returns at once and leaves the release to a task, which holds its own reference to the journal.
void AutomationWorkspace::releaseSourceReservationLater(const Uuid& reservation) const {
  if (!journal) return;
  auto release = [journal = journal, reservation]() -> Task<> {
    co_await releaseSourceReservation(journal, reservation);
  };
  startTask(std::move(release));
}

// Both parameters are taken by value so that the coroutine owns them while it is suspended.
Task<> releaseSourceReservation(std::shared_ptr<AutomationJournal> journal, Uuid reservation) {
  try {
    co_await journal->releaseSourceReservation(reservation);
  } catch (...) {
    // Forgetting a reservation cannot fail in a way anybody could act on.
  }
}

Task<AutomationValue::Array> awaitMarkupLayout(AutomationValue::Array regions,
                                               std::string treatment, bool presentation,
                                               CaptureSnapshot snapshot, CancellationToken token) {
  // The inputs are moved into the closure, so the background work shares nothing with the caller's
  // frame.
  std::function<AutomationValue::Array(const CancellationToken&)> layout =
      [regions = std::move(regions), treatment = std::move(treatment), presentation,
       snapshot = std::move(snapshot)](const CancellationToken& cancellation) {
        return MarkupLayout::operations(regions, treatment, presentation, snapshot, cancellation);
      };
  co_return co_await awaitBackgroundWork(std::move(layout), std::move(token));
}

}  // namespace quillmark
