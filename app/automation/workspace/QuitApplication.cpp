/*
 * Carries an assistant's quit request from its arguments to the native quit. quitApplication
 * replays the stored receipt for a repeated key, refuses while other assistant work is open, then
 * raises quitPending, waits for the native preparation and journals a receipt. Only after that
 * does it publish quitAuthority, which authorizeQuit checks later, and ask for the quit. The app
 * state version is compared again after the preparation and after the journal write, because
 * native state can change during either wait.
 */
#include "app/automation/workspace/AutomationJournal.h"
#include "app/automation/workspace/AutomationWorkspace.h"
#include "shared/automation/AutomationArguments.h"
#include "shared/automation/AutomationContract.h"

#include <algorithm>
#include <exception>
#include <functional>

namespace quillmark {
namespace {

constexpr const char* nativeActionTool = "perform_native_action";

}  // namespace

// Throws unless the grant still has access, the token is not cancelled and a freshly computed
// state fingerprint equals the version the caller read. It changes nothing, so it can be repeated
// around each wait.
void AutomationWorkspace::verifyAppState(const Uuid& grant, const std::string& version,
                                         const CancellationToken& token) const {
  requireAccess(grant, Committed::no);
  token.throwIfCancelled();
  if (appStateVersion() != version)
    throw AutomationFailure("REVISION_CONFLICT",
                            "Native app state changed. Read it again before quitting.",
                            Committed::no, Retryable::no);
}

Task<AutomationToolResult> AutomationWorkspace::quitApplication(AutomationValue::Object arguments,
                                                                Uuid grant,
                                                                CancellationToken token) {
  requireKnownArguments({"action", "confirm", "expected_app_state_version", "idempotency_key"},
                        arguments);
  // Leaving out confirm counts as false, so a quit is refused unless the caller states it.
  const bool confirm = booleanArgument("confirm", false, arguments);
  if (!confirm || !access.preferences || !access.existingDocuments ||
      !access.editExistingDocuments)
    throw AutomationFailure("ACCESS_DENIED",
                            "Explicit confirmation and preference/existing-image read/edit grants "
                            "are required to quit.",
                            Committed::no, Retryable::no);
  const std::string key = stringArgument("idempotency_key", std::nullopt, arguments);
  const std::string version = stringArgument("expected_app_state_version", std::nullopt, arguments);
  if (key.empty()) throw AutomationFailure::invalid("Quit requires an idempotency key.");

  // Every argument of a co_await below is a named object: this compiler
  // destroys some temporaries of a co_await expression twice.
  const std::string tool = nativeActionTool;
  const AutomationValue request(arguments);
  const std::string interruptedMessage =
      "Inspect app state and recover the quit request before retrying.";
  const ReceiptLookup lookup =
      co_await lookUpReceipt(tool, request, key, grant, interruptedMessage, token);
  // Comes before the busy and version checks, so a repeated key gets its stored answer even while
  // quitPending is set or after the app state has moved on.
  if (lookup.replay) co_return AutomationToolResult{*lookup.replay, {}};
  const std::string& fingerprint = lookup.fingerprint;
  const bool liveStage = std::any_of(stages.begin(), stages.end(), [this](const auto& entry) {
    return ageOf(entry.second.created) <= AutomationContract::stageLifetime;
  });
  // handle has already counted this request, so 1 means it runs alone; one concurrent
  // get_operation makes it 2 and the quit is refused.
  if (active != 1 || quitPending || liveStage || !pending.empty())
    throw AutomationFailure("DOCUMENT_BUSY",
                            "Finish or cancel pending assistant edits before quitting.",
                            Committed::no, Retryable::no);
  verifyAppState(grant, version, token);

  // Raised before the next wait, so that handle turns away ordinary requests while the preparation
  // is suspended. The failure paths below must lower it again, or the workspace would go on
  // refusing them.
  quitPending = true;
  try {
    // Named, not a temporary of the co_await expression, whose captures this
    // compiler would destroy twice.
    const std::function<void()> check = [this, grant, version, token] {
      verifyAppState(grant, version, token);
    };
    co_await prepareApplicationQuit(check);
    verifyAppState(grant, version, token);
  } catch (...) {
    quitPending = false;
    throw;
  }

  const AutomationValue result = AutomationValue::Object{{"status", "quit_requested"},
                                                         {"action", "quit_application"},
                                                         {"requires_human", false},
                                                         {"committed", true}};
  const AutomationReceipt receipt{key, fingerprint, nativeActionTool, currentDate(), result,
                                  grant};
  // A local owner keeps this journal alive during the write, even if the member is replaced
  // meanwhile.
  const std::shared_ptr<AutomationJournal> written = journal;
  if (written) {
    try {
      co_await written->recordOperation(receipt);
    } catch (...) {
      quitPending = false;
      throw;
    }
  }
  // C++ forbids co_await inside a catch handler, so the failure is kept here and the cancellation
  // is awaited after the block.
  std::exception_ptr refused;
  std::string reason;
  try {
    verifyAppState(grant, version, token);
  } catch (const std::exception& error) {
    refused = std::current_exception();
    reason = error.what();
  }
  if (refused) {
    // The journal already reads "quit_requested"; left so, a restart would
    // report a quit that never was. Record it as cancelled, for the reason
    // the request fails with.
    if (written) {
      // cancelPendingQuit looks the key up in receipts and returns early when it is not there, so
      // the receipt has to be stored before the call for the journal to be corrected.
      receipts.insert_or_assign(key, receipt);
      co_await cancelPendingQuit(key, reason);
    }
    quitPending = false;
    std::rethrow_exception(refused);
  }

  receipts.insert_or_assign(key, receipt);
  // Binds the quit to this key, grant and state version. authorizeQuit also wants active to be 0,
  // which cannot hold until handle has counted this request out.
  quitAuthority = QuitAuthority{key, grant, version};
  requestApplicationQuit(key, *this);
  co_return AutomationToolResult{result, {}};
}

}  // namespace quillmark
