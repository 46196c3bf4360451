/*
 * Carries out one native action for an assistant: it checks the arguments, answers a repeated call
 * from its receipt, notes the state it was admitted with, acts, and records the result. Because
 * each co_await lets other work run, verifyNativeActionState compares the noted state with the
 * present one again before the change. With an idempotency key, an intent is journaled before the
 * action and a receipt after it. Failures before the action say that nothing was committed; after
 * a committing action they say that it was.
 */
#include "app/automation/native/AutomationNative.h"
#include "app/automation/workspace/AutomationJournal.h"
#include "app/automation/workspace/AutomationWorkspace.h"
#include "app/automation/workspace/DocumentHistory.h"
#include "app/model/CaptureDocument.h"
#include "app/model/CaptureUndoManager.h"
#include "shared/automation/AutomationArguments.h"
#include "shared/automation/AutomationContract.h"

#include <algorithm>
#include <exception>
#include <functional>

namespace quillmark {
namespace {

constexpr const char* nativeActionTool = "perform_native_action";

bool listed(const std::vector<std::string>& list, const std::string& action) {
  return std::find(list.begin(), list.end(), action) != list.end();
}

AutomationFailure refusal(const char* code, const char* message) {
  return AutomationFailure(code, message, Committed::no, Retryable::no);
}

}  // namespace

// Throws at the first difference between the state noted at admission and the present one. It
// changes nothing, so it can be called again after each wait.
void AutomationWorkspace::verifyNativeActionState(const NativeActionState& state,
                                                  const CancellationToken& token) const {
  requireAccess(state.grant, Committed::no);
  token.throwIfCancelled();
  if (state.document) {
    // A document without a noted version counts as changed.
    if (!state.admittedVersion || *state.admittedVersion != state.document->version() ||
        !state.document->sourceIsCurrent())
      throw refusal("REVISION_CONFLICT", "The document changed before the native action.");
    if (isBusy(*state.document->model))
      throw refusal("DOCUMENT_BUSY", "Finish current native work first.");
  }
  // The history generation is compared apart from the version, so undo or redo is refused when the
  // native history has moved on since admission.
  if (state.checkHistory && state.document &&
      (state.documentAbsent ||
       state.document->model->nativeHistoryGeneration() != state.admittedGeneration))
    throw refusal("HISTORY_CONFLICT", "Native history changed before the action.");
  if (state.checkHistory || state.checkPreferences) {
    // With a native side, a version must have been noted and must still match. Without one, the
    // state is current only if no version was expected.
    const bool current = native ? state.expectedPreferencesVersion &&
                                      *state.expectedPreferencesVersion == native->preferencesVersion()
                                : !state.expectedPreferencesVersion;
    if (!current) throw refusal("REVISION_CONFLICT", "Preferences changed before reset.");
  }
}

Task<AutomationToolResult> AutomationWorkspace::performNativeAction(
    AutomationValue::Object arguments, Uuid grant, CancellationToken token) {
  requireKnownArguments({"action", "document_id", "expected_version", "confirm",
                         "expected_preferences_version", "idempotency_key", "history_action_id"},
                        arguments);
  const std::string action = stringArgument("action", std::nullopt, arguments);
  const bool confirm = booleanArgument("confirm", false, arguments);

  // Handled ahead of the general rules: it takes no argument but the action, and it leaves no
  // intent or receipt.
  if (action == "resume_application") {
    requireKnownArguments({"action"}, arguments);
    if (quitAuthority) {
      // Copied out of quitAuthority, so the key stays valid while the coroutine waits, whatever
      // happens to the member.
      const std::string pendingKey = quitAuthority->key;
      const std::string reason = "Explicitly resumed before shutdown.";
      co_await cancelPendingQuit(pendingKey, reason);
    }
    quitPending = false;
    quitAuthority.reset();
    requireAccess(grant, Committed::no);
    const std::shared_ptr<CaptureDocument> none;
    co_await nativeAction(action, none, token);
    co_return AutomationToolResult{AutomationValue::Object{{"status", "complete"},
                                                           {"action", action},
                                                           {"requires_human", false},
                                                           {"committed", false}},
                                   {}};
  }

  if (!listed(AutomationContract::nativeActions(), action))
    throw AutomationFailure::invalid("Unknown native action.");
  const bool history = action == "undo_document" || action == "redo_document";
  const bool reset = action == "reset_all_settings";
  // Judged by the presence of the argument, not its value: "confirm": false is refused for an
  // action other than the reset. A preferences version goes with undo, redo or a confirmed reset;
  // an unconfirmed reset that carries one is refused.
  if (reset) {
    if (!confirm && arguments.contains("expected_preferences_version"))
      throw AutomationFailure::invalid("Preferences version requires confirmed settings reset.");
  } else if (arguments.contains("confirm") ||
             (arguments.contains("expected_preferences_version") && !history)) {
    throw AutomationFailure::invalid("Only settings reset takes confirmation/preferences version.");
  }
  const std::string key = stringArgument("idempotency_key", "", arguments);
  const bool completed = listed(AutomationContract::completedNativeActions(), action);
  // A key stands for a finished result that can be replayed. A dialog handed to a person has none
  // when the call returns.
  if (!key.empty() && !completed && !confirm)
    throw AutomationFailure::invalid("Dialog handoffs do not take an idempotency key.");
  // The calls that change something themselves: undo, redo and the confirmed reset. The flag
  // decides whether a preferences version and a key are required, and what "committed" reports.
  const bool committing = history || (reset && confirm);
  const bool documentAction = listed(AutomationContract::documentActions(), action);

  // Every argument of a co_await below is a named object: this compiler
  // destroys some temporaries of a co_await expression twice.
  const std::string tool = nativeActionTool;
  const AutomationValue request(arguments);
  const std::string interruptedMessage =
      "Recover this native action and inspect current state before requesting a new action.";
  const ReceiptLookup lookup =
      co_await lookUpReceipt(tool, request, key, grant, interruptedMessage, token);
  // Comes before the document and version checks, so a repeat gets the first answer even though
  // the action itself has since changed the version.
  if (lookup.replay) co_return AutomationToolResult{*lookup.replay, {}};
  const std::string& fingerprint = lookup.fingerprint;

  std::optional<Document> document;
  if (arguments.contains("document_id")) document = resolveDocument(arguments, DocumentUse::read);
  // Closing, resetting or changing the history of an image that the workspace doesn't own needs
  // both rights: to reach existing documents and to edit them.
  if ((action == "close_document" || reset || history) && document && !document->owned &&
      !(access.existingDocuments && access.editExistingDocuments))
    throw refusal("ACCESS_DENIED",
                  "Allow editing existing Quillmark images in Assistant Connections. Read-only "
                  "access preserves the native image.");
  if (documentAction) {
    if (!document)
      throw refusal("REVISION_CONFLICT", "Read the current document before the native action.");
    const std::string expected = stringArgument("expected_version", std::nullopt, arguments);
    if (expected != document->version())
      throw refusal("REVISION_CONFLICT", "Read the current document before the native action.");
    if (isBusy(*document->model))
      throw refusal("DOCUMENT_BUSY", "Finish the current native interaction first.");
  } else if (document || arguments.contains("expected_version")) {
    throw AutomationFailure::invalid("Only document actions take a document/version.");
  }
  if ((reset || history) && !access.preferences)
    throw refusal("ACCESS_DENIED", "Grant preference access before resetting settings.");

  // The snapshot that later checks compare with. It is filled after the caller's expected version
  // has matched, so it stands for the state that the caller saw.
  NativeActionState state;
  state.grant = grant;
  state.document = document;
  if (document) state.admittedVersion = document->version();
  std::string expectedPreferences;
  if (committing) {
    expectedPreferences = stringArgument("expected_preferences_version", std::nullopt, arguments);
    if (key.empty()) throw AutomationFailure::invalid("Confirmed reset requires an idempotency key.");
    if (!native || native->preferencesVersion() != expectedPreferences)
      throw refusal("REVISION_CONFLICT", "Read current preferences before resetting.");
    state.expectedPreferencesVersion = expectedPreferences;
  }
  state.admittedGeneration = document ? document->model->nativeHistoryGeneration() : 0;
  state.documentAbsent = !document;
  if (history) {
    const std::string direction = action == "undo_document" ? "undo" : "redo";
    const std::optional<std::string> current =
        co_await historyAction(*document, direction, expectedPreferences, token);
    const std::string given = stringArgument("history_action_id", std::nullopt, arguments);
    // Ties the undo or redo to the step that the caller read. If the caller read step A and the
    // user has since made step B, the current id is B and the call is refused, so B isn't undone
    // by mistake.
    if (!current || *current != given)
      throw refusal("HISTORY_CONFLICT", "Read the current native action before undo/redo.");
  } else if (arguments.contains("history_action_id")) {
    throw AutomationFailure::invalid("history_action_id applies only to native undo/redo.");
  }
  if (committing) {
    const std::shared_ptr<CaptureDocument> shown = document->model;
    co_await present(shown, token);
  }

  state.checkHistory = history;
  state.checkPreferences = committing;
  // historyAction and present may both have waited, so the snapshot is compared again before any
  // intent is written.
  verifyNativeActionState(state, token);

  // A copy of the pointer keeps the journal alive through the waits below, even if the member is
  // reset meanwhile.
  const std::shared_ptr<AutomationJournal> written = journal;
  if (!key.empty()) {
    if (written) {
      // On disk before the action starts: if the process ends midway, recovery finds the call and
      // reports it as interrupted.
      co_await written->recordIntent(key, fingerprint, tool, grant);
      // Writing the intent was another wait, in which the document or the preferences could have
      // changed.
      verifyNativeActionState(state, token);
    }
    // The same marker in memory, kept with or without a journal. It stays if the action throws,
    // and is erased once the receipt replaces it.
    interrupted.insert_or_assign(
        key, AutomationReceipt{key, fingerprint, nativeActionTool, currentDate(),
                               AutomationValue::Object{
                                   {"status", "interrupted"},
                                   {"committed", nullptr},
                                   {"outcome", "native_action_may_have_completed"},
                                   {"retry_safe", false},
                               },
                               grant});
  }

  if (reset && confirm) {
    NativeActionState resetState = state;
    resetState.checkHistory = false;
    // The state and the token are captured by value, so the check holds its own copies and can
    // repeat the comparison inside confirmedSettingsReset.
    const std::function<void()> check = [this, resetState, token] {
      verifyNativeActionState(resetState, token);
    };
    confirmedSettingsReset(document->model, check);
  } else if (history) {
    // No co_await stands between this check and the undo or redo, so this coroutine doesn't give
    // way to other work in between.
    verifyNativeActionState(state, token);
    if (action == "undo_document") document->model->undo().undo();
    else document->model->undo().redo();
  } else {
    // An action that takes no document gets a null pointer.
    const std::shared_ptr<CaptureDocument> target =
        document ? document->model : std::shared_ptr<CaptureDocument>();
    co_await nativeAction(action, target, token);
  }

  // The change has happened: a refusal from here on must say so.
  requireAccess(grant, committing ? Committed::yes : Committed::no);
  // A confirmed reset gives "complete", no human needed, committed true. An action outside the
  // completed list, without confirmation, gives "handed_off", a human needed, committed false.
  AutomationValue::Object result{{"status", completed || confirm ? "complete" : "handed_off"},
                                 {"action", action},
                                 {"requires_human", !(completed || confirm)},
                                 {"committed", committing}};
  if (document) {
    result["document_id"] = document->model->id().string();
    // Read after the action, so the caller gets the version to expect in its next call.
    result["version"] = document->version();
    const std::optional<AutomationValue> view = nativeView(*document->model);
    result["native_view"] = view ? *view : AutomationValue(nullptr);
    result["requires_reacquire"] = !document->sourceIsCurrent();
  }
  if (committing && native) {
    result["preferences"] = native->preferences();
    result["preferences_version"] = native->preferencesVersion();
  }
  // Without a key there is nothing to find a receipt by, so none is kept and a repeated call acts
  // again.
  if (key.empty()) co_return AutomationToolResult{AutomationValue(std::move(result)), {}};

  const AutomationReceipt receipt{key, fingerprint, nativeActionTool, currentDate(),
                                  AutomationValue(result), grant};
  // Stored in memory before any disk write, so the receipt is there even if the saving below
  // fails.
  receipts.insert_or_assign(key, receipt);
  interrupted.erase(key);
  expireReceipts();
  if (!written) co_return AutomationToolResult{AutomationValue(std::move(result)), {}};

  bool saved = true;
  try {
    // A committed change to a document also renews its own record, with the receipts that name it.
    // The receipt just added is among them, as its result holds the document id.
    if (committing && document) {
      std::vector<AutomationReceipt> kept;
      const std::string id = document->model->id().string();
      for (const auto& [ignored, stored] : receipts) {
        const AutomationValue* named = stored.result["document_id"];
        if (named && named->string() && *named->string() == id &&
            ageOf(stored.created) <= AutomationContract::receiptLifetime)
          kept.push_back(stored);
      }
      // Oldest first; the map is ordered by other means than time.
      std::sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) {
        return a.created.secondsSinceReferenceDate < b.created.secondsSinceReferenceDate;
      });
      // A full record is written only while the source hash still describes the image. Otherwise
      // the document is released, which leaves just its receipts on disk.
      if (document->sourceIsCurrent()) {
        AutomationStoredDocument record;
        record.grantID = grant;
        record.incarnation = document->incarnation;
        record.sequence = document->model->revision();
        record.owned = document->owned;
        record.sourceHash = document->sourceHash;
        record.archive = document->model->archive();
        record.receipts = std::move(kept);
        record.modified = currentDate();
        const std::optional<Uuid> noReservation;
        co_await written->saveDocument(std::move(record), noReservation);
      } else {
        co_await written->releaseDocument(document->model->id(), document->incarnation,
                                          std::move(kept));
      }
    }
    // The receipt goes down before the intent is cleared. A crash between the two leaves both, and
    // the call can still be settled; the other order could leave neither.
    co_await written->recordOperation(receipt);
    co_await written->clearIntent(key, grant);
  } catch (...) {
    // Every storage failure ends here, because the action has already run. The caller is told that
    // it was committed and must not be retried, in place of an error that reads as if nothing had
    // happened.
    saved = false;
  }
  if (!saved)
    throw AutomationFailure("STORAGE_UNCERTAIN",
                            "The native action completed but its receipt could not be saved. "
                            "Inspect state before retrying.",
                            Committed::yes, Retryable::no);
  co_return AutomationToolResult{AutomationValue(std::move(result)), {}};
}

}  // namespace quillmark
