/*
 * Reports the state of the application to an assistant and applies a change of preferences on its
 * behalf. getAppState gathers its answer from the workspace and the native service, leaving out
 * what the access flags do not cover. updatePreferences follows a fixed order: look up the key,
 * try the change, record an intent, place an interrupted entry in memory, make the change, then
 * put a receipt in its place. A failure part way therefore leaves a trace that the preferences may
 * have changed, and the idempotency key ties those pieces together.
 */
#include "app/automation/workspace/AppStateTools.h"

#include "app/automation/native/AutomationNative.h"
#include "app/automation/workspace/AutomationJournal.h"
#include "app/capture/ScreenList.h"
#include "app/updates/AppDistribution.h"
#include "shared/automation/AutomationArguments.h"
#include "shared/automation/AutomationBundle.h"

#include <memory>
#include <utility>

namespace quillmark {
namespace {

constexpr const char* preferencesTool = "update_preferences";

// A missing id becomes null, so its key stays in the answer.
AutomationValue optionalID(const std::optional<Uuid>& id) {
  return id ? AutomationValue(id->string()) : AutomationValue(nullptr);
}

// Without a bundle, or without the version key in it, the answer is "unknown", so app_version is a
// string in each case.
std::string applicationVersion() {
  const std::optional<AutomationBundle> bundle = AutomationBundle::main();
  const std::string* version = bundle ? bundle->string("CFBundleShortVersionString") : nullptr;
  return version ? *version : std::string("unknown");
}

AutomationValue::Array displays() {
  AutomationValue::Array list;
  for (const ScreenDescription& screen : ScreenList::current().screens()) {
    // The frame is written as x, y, width, height. A visible frame of 1440 by 900 at the origin
    // reads 0, 0, 1440, 900.
    const Rect& frame = screen.visibleFrame;
    list.emplace_back(AutomationValue::Object{
        {"frame", AutomationValue::Array{frame.origin.x, frame.origin.y, frame.size.width,
                                         frame.size.height}},
        {"coordinate_space", "desktop_points_bottom_left"},
    });
  }
  return list;
}

}  // namespace

Task<AutomationToolResult> getAppState(AutomationWorkspace& workspace,
                                       AutomationValue::Object arguments, Uuid,
                                       CancellationToken) {
  requireKnownArguments({}, arguments);
  const std::shared_ptr<AutomationNative> native = workspace.native;
  if (!native)
    throw AutomationFailure("SOURCE_UNAVAILABLE", "The native app service is unavailable.",
                            Committed::no, Retryable::no);
  const AutomationAccess& access = workspace.access;
  AutomationValue::Object state{
      {"app_version", applicationVersion()},
      {"edition", std::string(AppDistribution::isWebsite ? "website" : "app_store")},
      {"screen_recording_preflight", native->capture.hasPermission()},
      {"capture_in_progress", native->captureInProgress},
      {"owned_documents", double(workspace.ownedDocuments().size())},
      {"permissions", AutomationValue::Object{
                          {"capture", access.capture},
                          {"existing_documents", access.existingDocuments},
                          {"edit_existing_documents", access.editExistingDocuments},
                          {"finish_documents", access.finishDocuments},
                          {"clipboard", access.clipboard},
                          {"file_export", access.fileExport},
                          {"preferences", access.preferences},
                      }},
      {"export_folder_selected", native->hasExportFolder()},
      {"application_hidden", workspace.applicationHidden()},
      {"app_state_version", workspace.appStateVersion()},
      {"quit_pending", workspace.quitPending},
      {"displays", displays()},
  };
  // Without the permission these keys are absent rather than null, so a reader can tell "not
  // allowed" from "no such document".
  if (access.existingDocuments) {
    state["current_document_id"] = optionalID(native->currentDocumentID());
    state["last_capture_document_id"] = optionalID(native->lastCaptureDocumentID());
  }
  if (access.preferences) {
    state["preferences"] = native->preferences();
    state["preferences_version"] = native->preferencesVersion();
  }
  co_return AutomationToolResult{AutomationValue(std::move(state)), {}};
}

Task<AutomationToolResult> updatePreferences(AutomationWorkspace& workspace,
                                             AutomationValue::Object arguments, Uuid grant,
                                             CancellationToken token) {
  requireKnownArguments({"expected_version", "idempotency_key", "changes"}, arguments);
  std::shared_ptr<AutomationNative> native = workspace.native;
  if (!workspace.access.preferences || !native)
    throw AutomationFailure("ACCESS_DENIED",
                            "Grant app preference access in Assistant Connections.", Committed::no,
                            Retryable::no);
  const std::string key = stringArgument("idempotency_key", std::nullopt, arguments);
  const std::string expectedVersion = stringArgument("expected_version", std::nullopt, arguments);
  const auto changesFound = arguments.find("changes");
  const AutomationValue::Object* changes =
      changesFound == arguments.end() ? nullptr : changesFound->second.object();
  // An empty changes object is refused like a missing one, before a receipt is looked up or an
  // intent written.
  if (key.empty() || !changes || changes->empty())
    throw AutomationFailure::invalid("Supply a nonempty idempotency key and a changes object.");
  const AutomationValue::Object changeSet = *changes;

  // Every argument of a co_await below is a named object: this compiler
  // destroys some temporaries of a co_await expression twice.
  const std::string tool = preferencesTool;
  const AutomationValue request(arguments);
  const std::string interruptedMessage =
      "Read current app preferences before explicitly requesting a new update.";
  const AutomationWorkspace::ReceiptLookup lookup =
      co_await workspace.lookUpReceipt(tool, request, key, grant, interruptedMessage, token);
  // A key that already has an answer gets it back here, and the preferences are not touched again.
  if (lookup.replay) co_return AutomationToolResult{*lookup.replay, {}};
  // This refers into lookup, which therefore has to stay alive for the rest of the coroutine.
  const std::string& fingerprint = lookup.fingerprint;

  // The same change is passed with true here and with false below. This pass comes before the
  // intent and the placeholder, so a change it refuses leaves neither behind.
  native->updatePreferences(changeSet, expectedVersion, true);

  const std::shared_ptr<AutomationJournal> journal = workspace.journal;
  // The intent is recorded before the preferences change, so a process that ends in between leaves
  // evidence of the attempt in the journal.
  if (journal) co_await journal->recordIntent(key, fingerprint, tool, grant);
  // Other work may have run during the wait, so the grant and the cancellation are checked while
  // the preferences are still unchanged.
  workspace.requireAccess(grant, Committed::no);
  token.throwIfCancelled();

  // This entry stands until the outcome is known. Its committed value is null, neither true nor
  // false, because an exception from the change below could mean either.
  workspace.interrupted.insert_or_assign(
      key, AutomationReceipt{key, fingerprint, preferencesTool, workspace.currentDate(),
                             AutomationValue::Object{
                                 {"status", "interrupted"},
                                 {"committed", nullptr},
                                 {"outcome", "preferences_may_have_changed"},
                                 {"retry_safe", false},
                             },
                             grant});
  workspace.requireAccess(grant, Committed::no);
  token.throwIfCancelled();

  AutomationValue result;
  std::optional<AutomationFailure> refused;
  try {
    result = native->updatePreferences(changeSet, expectedVersion, false);
  } catch (const AutomationFailure& failure) {
    // A refused shortcut or login change keeps the placeholder and the intent:
    // the assistant must read the preferences before it tries again.
    if (failure.code == "SETTINGS_FAILED") throw;
    // Copied out of the handler, because clearing the intent needs a co_await and C++ does not
    // allow one in a catch block.
    refused = failure;
  }
  if (refused) {
    // The refusal settles the outcome, so the placeholder is taken back, but only while the
    // workspace still belongs to the grant that placed it.
    if (workspace.generation == grant) workspace.interrupted.erase(key);
    if (journal) {
      try {
        co_await journal->clearIntent(key, grant);
      } catch (...) {
        // A stale intent only reads as "may have changed" after a restart.
      }
    }
    throw *refused;
  }

  AutomationReceipt receipt{key, fingerprint, preferencesTool, workspace.currentDate(), result,
                            grant};
  // The receipt goes in before the placeholder comes out, so the key is covered throughout.
  workspace.receipts.insert_or_assign(key, receipt);
  workspace.interrupted.erase(key);
  workspace.expireReceipts();
  if (journal) {
    bool saved = true;
    try {
      // The receipt is saved before the intent is cleared. In the opposite order, a failure
      // between the two would leave a finished change with neither on disk.
      co_await journal->recordOperation(receipt);
      co_await journal->clearIntent(key, grant);
    } catch (...) {
      saved = false;
    }
    // The change has been made by now, so this failure says committed. The receipt in memory stays
    // in place even though saving it, or clearing the intent, failed.
    if (!saved)
      throw AutomationFailure("SETTINGS_UNCERTAIN",
                              "Preferences changed, but their receipt could not be saved. Read "
                              "app state and recover the operation before retrying.",
                              Committed::yes, Retryable::no);
  }
  co_return AutomationToolResult{std::move(result), {}};
}

}  // namespace quillmark
