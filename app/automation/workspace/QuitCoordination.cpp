/*
 * Decides whether a pending quit may still go ahead, and withdraws it when it may not. The app's
 * lifecycle state is reduced to a fingerprint; authorizeQuit compares it with the one
 * quitApplication left in quitAuthority, and cancelPendingQuit clears that authority and rewrites
 * the receipt.
 */
#include "app/automation/workspace/AutomationJournal.h"
#include "app/automation/workspace/AutomationWorkspace.h"
#include "app/automation/workspace/PrivateRecord.h"

#include <exception>

namespace quillmark {

std::string AutomationWorkspace::appStateVersion() const {
  return requestFingerprint("app_lifecycle", appLifecycleState());
}

void AutomationWorkspace::authorizeQuit(const std::string& key) const {
  // Any active request blocks the quit, even one that only reads.
  if (!quitPending || !quitAuthority || quitAuthority->key != key || active != 0)
    throw AutomationFailure("DOCUMENT_BUSY", "Quit was cancelled or assistant work resumed.",
                            Committed::no, Retryable::no);
  requireAccess(quitAuthority->grant, Committed::no);
  if (appStateVersion() != quitAuthority->version)
    throw AutomationFailure("REVISION_CONFLICT", "Native work changed after the quit request.",
                            Committed::no, Retryable::no);
}

Task<> AutomationWorkspace::cancelPendingQuit(std::string key, std::string reason) {
  // Disarmed before the lookup and the wait, so authorizeQuit refuses from here on even if no
  // receipt exists under the key.
  quitPending = false;
  quitAuthority.reset();
  const auto found = receipts.find(key);
  if (found == receipts.end()) co_return;
  AutomationValue::Object result;
  // Starts from the stored result, so members such as "action" survive and only status, committed
  // and reason change.
  if (const AutomationValue::Object* stored = found->second.result.object()) result = *stored;
  result["status"] = "quit_cancelled";
  result["committed"] = false;
  result["reason"] = std::move(reason);
  AutomationReceipt receipt = found->second;
  receipt.result = std::move(result);
  found->second = receipt;
  // Memory already answers "quit_cancelled"; the journal is only its record
  // across a restart, so its failure leaves the quit disarmed all the same.
  if (!journal) co_return;
  try {
    co_await journal->recordOperation(std::move(receipt));
  } catch (...) {
  }
}

}  // namespace quillmark
