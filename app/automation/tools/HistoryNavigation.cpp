/*
 * Performs one undo or redo on a document after confirming that the caller's version and action id
 * still match the top of its history. The resulting state is worked out and saved to the journal
 * first, and the model is stepped afterwards, so a save that plainly fails leaves the document as
 * it was. The automation commit taken before the save spans both and has to be ended on every way
 * out. The receipts table answers repeated requests without stepping again.
 */
#include "app/automation/tools/HistoryNavigation.h"

#include "app/automation/workspace/AutomationJournal.h"
#include "app/automation/workspace/DocumentHistory.h"
#include "app/model/CaptureDocument.h"
#include "app/model/CaptureUndoManager.h"
#include "shared/automation/AutomationArguments.h"
#include "shared/automation/AutomationContract.h"

namespace quillmark {

namespace {

AutomationFailure historyConflict(std::string message) {
  return AutomationFailure("HISTORY_CONFLICT", std::move(message), Committed::no, Retryable::no);
}

// Used for both a moved version and a different action id, which can appear while the action is
// being fingerprinted.
AutomationFailure actionChanged() {
  return historyConflict("The requested history action changed before it could run.");
}

}  // namespace

Task<AutomationToolResult> navigateHistory(AutomationWorkspace& workspace,
                                           AutomationValue::Object arguments, Uuid grant,
                                           CancellationToken token) {
  requireKnownArguments(
      {"document_id", "expected_version", "idempotency_key", "direction", "action_id"}, arguments);
  const std::string key = stringArgument("idempotency_key", std::nullopt, arguments);
  const std::string directionName = stringArgument("direction", std::nullopt, arguments);
  if (key.empty() || (directionName != "undo" && directionName != "redo")) {
    throw AutomationFailure::invalid("Specify undo or redo and a nonempty idempotency key.");
  }
  const bool undoing = directionName == "undo";
  const auto direction =
      undoing ? CaptureDocument::HistoryDirection::undo : CaptureDocument::HistoryDirection::redo;
  const std::string fingerprint =
      co_await backgroundFingerprint("navigate_history", arguments, token);
  workspace.requireAccess(grant, Committed::no);
  token.throwIfCancelled();
  // Comes before the version check on purpose: a completed step changes the version, so a repeated
  // request would otherwise fail as a conflict instead of getting its stored result.
  if (const auto stored = workspace.receipts.find(key); stored != workspace.receipts.end()) {
    if (stored->second.fingerprint != fingerprint) {
      throw AutomationFailure::invalid("This key identifies different arguments.");
    }
    co_return AutomationToolResult{stored->second.result, {}};
  }

  const AutomationWorkspace::Document document =
      workspace.resolveDocument(arguments, DocumentUse::edit);
  CaptureDocument& model = *document.model;
  if (stringArgument("expected_version", std::nullopt, arguments) != document.version()) {
    throw AutomationFailure("REVISION_CONFLICT",
                            "Read the document and its history again before undo/redo.",
                            Committed::no, Retryable::no);
  }
  std::optional<CaptureHistory::Action> action = model.nextHistoryAction(direction);
  if (!action) {
    throw historyConflict("This exact action is no longer at the top of native history.");
  }
  const std::string nativeName =
      undoing ? model.undo().undoActionName() : model.undo().redoActionName();
  // The retained history and the native undo stack are separate. Differing names mean another
  // native action lies on top, and stepping now would hit that one instead.
  if (nativeName != action->name.toStdString()) {
    throw historyConflict(
        "A native-only action is above this saved image action. Read native_undo/native_redo "
        "and use the explicit native history action.");
  }
  // Anything but an explicit true is treated as possibly touching saved defaults and needs
  // preference access.
  if (action->documentOnly != true && !workspace.access.preferences) {
    throw AutomationFailure(
        "ACCESS_DENIED",
        "This native history action may change saved defaults; preference access is required.",
        Committed::no, Retryable::no);
  }
  // Computing the id suspends the coroutine, so access, version and busy state are all examined
  // again below before the commit begins.
  const std::string actionID = co_await historyActionFingerprint(*action, token);
  workspace.requireAccess(grant, Committed::no);
  token.throwIfCancelled();
  // Read from the table: a document released meanwhile has no version, and
  // stepping it would bring its record back.
  const auto held = workspace.documents.find(model.id());
  const std::string version =
      held != workspace.documents.end() ? held->second.version() : std::string();
  if (stringArgument("expected_version", std::nullopt, arguments) != version) {
    throw actionChanged();
  }
  if (stringArgument("action_id", std::nullopt, arguments) != actionID) throw actionChanged();
  // The commit is only attempted when the document is not busy. From its success on, each exit
  // from this function must end it by hand, as no guard object does so here.
  if (workspace.isBusy(model) || !model.beginAutomationCommit(model.revision())) {
    throw AutomationFailure("DOCUMENT_BUSY", "Finish the native interaction before undo/redo.",
                            Committed::no, Retryable::yes);
  }

  LastCaptureArchive archive;
  try {
    // Produces the archive as it will be after the step, without taking the step yet.
    archive = model.archiveAfterHistoryStep(direction);
  } catch (...) {
    model.endAutomationCommit();
    throw;
  }
  // A step raises the revision by one, and the answer must name the version that follows it. At
  // revision 7 the record gets sequence 8 and the returned version ends in ":8".
  const std::int64_t revisionAfter = model.revision() + 1;
  const Date now = workspace.currentDate();
  const AutomationValue result = AutomationValue::Object{
      {"document_id", model.id().string()},
      {"version", document.incarnation.string() + ":" + std::to_string(revisionAfter)},
      {"status", undoing ? "undone" : "redone"},
      {"committed", true}};
  // Built before the step so that it can be saved in the same record as the new state; the journal
  // then never holds one without the other.
  const AutomationReceipt receipt{key, fingerprint, "navigate_history", now, result, grant};

  std::optional<AutomationFailure> uncertain;
  if (workspace.journal) {
    AutomationStoredDocument record;
    record.grantID = grant;
    record.incarnation = document.incarnation;
    record.sequence = revisionAfter;
    record.owned = document.owned;
    record.sourceHash = document.sourceHash;
    record.archive = std::move(archive);
    record.receipts = workspace.documentReceipts(model.id());
    record.receipts.push_back(receipt);
    record.modified = now;
    try {
      co_await workspace.journal->saveDocument(std::move(record), std::nullopt);
    } catch (const AutomationFailure& failure) {
      // The record may already hold the step: take it, so that the document
      // agrees with what a restart would restore.
      if (failure.code != "STORAGE_UNCERTAIN") {
        if (model.isAutomationCommitting()) model.endAutomationCommit();
        throw;
      }
      // Kept instead of thrown, so that the step, the receipt and the end of the commit still
      // happen; it is raised at the very end.
      uncertain = failure;
    } catch (...) {
      // Any other error, cancellation included, ends the commit and leaves the model unstepped.
      if (model.isAutomationCommitting()) model.endAutomationCommit();
      throw;
    }
  }

  // The saved record already describes this state, so the step is taken whatever has become of the
  // grant; only the receipt table depends on the generation.
  model.performHistoryStep(direction);
  if (workspace.generation == grant) workspace.receipts.insert_or_assign(key, receipt);
  workspace.expireReceipts();
  if (model.isAutomationCommitting()) model.endAutomationCommit();
  // The caller learns that storage is in doubt although the step was made. The receipt is already
  // in the table if the grant is still current, so a repeat with the same key returns the result
  // and does not step twice.
  if (uncertain) throw *uncertain;
  co_return AutomationToolResult{result, {}};
}

// Fills the listing slot together with the stepping slot, since a caller needs an action id from
// the one to use the other.
void installHistoryTools(AutomationWorkspace& workspace) {
  workspace.tools.getDocumentHistory = getDocumentHistory;
  workspace.tools.navigateHistory = navigateHistory;
}

}  // namespace quillmark
