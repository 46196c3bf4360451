/*
 * Lets a client find out what became of an earlier operation, and cancel one. getOperation only
 * reads, looking at receipts, then interrupted operations, then work still under way.
 * cancelOperation asks a running task to stop or discards a prepared stage, and rewrites the
 * receipt of the call that prepared it, so that later lookups agree with what was done.
 */
#include "app/automation/workspace/AutomationWorkspace.h"

#include "shared/automation/AutomationArguments.h"
#include "shared/automation/AutomationContract.h"

namespace quillmark {

namespace {

AutomationValue status(std::string_view name) {
  return AutomationValue(AutomationValue::Object{{"status", name}, {"committed", false}});
}

// Gives nothing when the result has no stage_id, or one that is not text or does not parse.
std::optional<Uuid> stageNamedBy(const AutomationValue& result) {
  const AutomationValue* stage = result["stage_id"];
  const std::string* text = stage ? stage->string() : nullptr;
  return text ? Uuid::parse(*text) : std::nullopt;
}

}  // namespace

AutomationValue AutomationWorkspace::getOperation(const AutomationValue::Object& arguments) const {
  requireKnownArguments({"idempotency_key"}, arguments);
  const std::string key = stringArgument("idempotency_key", std::nullopt, arguments);
  // A receipt past its lifetime is passed over even if it is still in the table, and the lookup
  // goes on as though it were absent.
  if (const auto receipt = receipts.find(key);
      receipt != receipts.end() &&
      ageOf(receipt->second.created) <= AutomationContract::receiptLifetime) {
    const AutomationValue& result = receipt->second.result;
    // A result that names a stage is of use only while that stage is live. Once it is gone the
    // answer is "expired", not the stored result.
    if (const std::optional<Uuid> stageID = stageNamedBy(result)) {
      const auto stage = stages.find(*stageID);
      const bool live = stage != stages.end() && stageIsLive(stage->second);
      return live ? result : status("expired");
    }
    return result;
  }
  if (const auto unknown = interrupted.find(key); unknown != interrupted.end()) {
    return unknown->second.result;
  }
  // Comes after the finished results, so "preparing" is said only when no usable receipt or
  // interrupted entry was found.
  if (pending.contains(key) || running.contains(key)) return status("preparing");
  throw AutomationFailure(
      "OPERATION_EXPIRED",
      "No retained result exists for this operation. Do not assume a previous side effect "
      "succeeded.",
      Committed::no, Retryable::no);
}

AutomationValue AutomationWorkspace::cancelOperation(const AutomationValue::Object& arguments,
                                                     const Uuid& grant) {
  requireKnownArguments({"stage_id", "idempotency_key"}, arguments);
  const auto stageArgument = arguments.find("stage_id");
  const auto keyArgument = arguments.find("idempotency_key");
  // True when both arguments are missing or both are given. With stage_id alone the two sides are
  // false and true, and the call goes on.
  if ((stageArgument == arguments.end()) == (keyArgument == arguments.end())) {
    throw AutomationFailure::invalid("Specify stage_id or idempotency_key.");
  }
  std::optional<Uuid> discarding;
  if (stageArgument != arguments.end()) {
    // Text that is not an identifier leaves discarding empty, which ends in OPERATION_EXPIRED
    // below.
    if (const std::string* text = stageArgument->second.string()) discarding = Uuid::parse(*text);
  }
  if (keyArgument != arguments.end()) {
    if (const std::string* key = keyArgument->second.string()) {
      // Looked up before the receipts, so a task still running under the key is cancelled whatever
      // an earlier receipt says.
      if (const auto task = running.find(*key); task != running.end()) {
        // The call ends as its own code decides; get_operation reads the outcome.
        task->second.cancel();
        // committed is null because the outcome is open: the task may still finish its change
        // before it notices the cancellation.
        return AutomationValue(AutomationValue::Object{{"status", "cancellation_requested"},
                                                       {"committed", nullptr},
                                                       {"recover_operation", *key}});
      }
      if (const auto receipt = receipts.find(*key); receipt != receipts.end()) {
        const AutomationValue* committed = receipt->second.result["committed"];
        // A committed change cannot be discarded, so its receipt is returned unchanged and the
        // client sees that the cancellation came too late.
        if (committed && committed->boolean() == true) return receipt->second.result;
        discarding = stageNamedBy(receipt->second.result);
      }
    }
  }
  const auto stage = discarding ? stages.find(*discarding) : stages.end();
  if (stage == stages.end()) {
    throw AutomationFailure("OPERATION_EXPIRED", "This stage is no longer pending.", Committed::no,
                            Retryable::no);
  }
  // Copied first, because erasing the stage destroys the string it is read from.
  const std::string preparationKey = stage->second.preparationKey;
  stages.erase(stage);
  // Kept in memory only: a replay of the preparing call now reports the discard.
  if (const auto receipt = receipts.find(preparationKey); receipt != receipts.end()) {
    receipt->second.grantID = grant;
    receipt->second.result = status("cancelled");
  }
  return status("cancelled");
}

}  // namespace quillmark
