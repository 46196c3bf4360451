/*
 * Admits assistant requests, runs each admitted one as a cancellable task and turns its outcome
 * into a response. handle works in stages: refusals that leave no trace but a timing, then
 * counting and the checks on visual work, running keys and retained receipts, then the task
 * itself, then the release of whatever was taken. The counters and tables it changes are shared
 * with the other requests of the workspace, so a path that takes a place must also give it back
 * before answering.
 */
#include "app/automation/workspace/AutomationWorkspace.h"

#include "platform/tasks/CancellationError.h"
#include "shared/automation/AutomationContract.h"

#include <algorithm>
#include <string_view>

namespace quillmark {

namespace {

// May run while up to seven other requests do.
constexpr std::string_view recoveryTools[] = {"get_operation", "cancel_operation"};
// Answered while an assistant quit is pending.
constexpr std::string_view quitTimeTools[] = {"get_app_state", "get_operation"};
// resume_application has to stay admitted, since it is how a client calls off a pending quit
// explicitly.
constexpr std::string_view quitTimeActions[] = {"quit_application", "resume_application"};
// At most one of these renders or changes an image at a time.
constexpr std::string_view visualTools[] = {"acquire_image",   "inspect_document",
                                            "edit_document",   "mark_regions",
                                            "export_document", "set_document_page"};
// Serialised by idempotency key and counted against the retained-operation limit.
constexpr std::string_view mutatingTools[] = {
    "acquire_image",    "mark_regions",      "edit_document",
    "commit_edit",      "export_document",   "update_preferences",
    "navigate_history", "set_document_page", "perform_native_action"};

template <std::size_t count>
bool listed(const std::string_view (&list)[count], std::string_view tool) {
  return std::find(std::begin(list), std::end(list), tool) != std::end(list);
}

AutomationFailure busy(std::string message, Retryable retryable) {
  return AutomationFailure("DOCUMENT_BUSY", std::move(message), Committed::no, retryable);
}

AutomationFailure cancelled() {
  return AutomationFailure("CANCELLED",
                           "The operation was cancelled before returning a result. Recover a "
                           "mutating operation before retrying.",
                           Committed::no, Retryable::no);
}

// Only an AutomationFailure's own text reaches the assistant.
AutomationFailure mapFailure(const std::exception_ptr& error) {
  // Rethrowing is how the stored exception's type is recovered. The order is from specific to
  // general, and the last handler replaces an unknown error's text with a fixed message.
  try {
    std::rethrow_exception(error);
  } catch (const AutomationFailure& failure) {
    return failure;
  } catch (const CancellationError&) {
    return cancelled();
  } catch (...) {
    return AutomationFailure("OPERATION_FAILED",
                             "Quillmark could not complete the operation. No private input was "
                             "added to diagnostics.",
                             Committed::no, Retryable::no);
  }
}

AutomationResponse failed(const AutomationRequest& request, AutomationFailure failure) {
  return AutomationResponse(request.id, std::nullopt, {}, std::move(failure));
}

}  // namespace

AutomationRequestHandler AutomationWorkspace::requestHandler() {
  // The handler holds a bare pointer to the workspace, so the workspace must outlive it.
  return [this](AutomationRequest request, CancellationToken token) {
    return handle(std::move(request), std::move(token));
  };
}

Task<AutomationResponse> AutomationWorkspace::handle(AutomationRequest request,
                                                     CancellationToken token) {
  const Clock::TimePoint start = Clock::current().now();
  const std::vector<std::string>& implemented = AutomationContract::implementedTools();
  // Names that are not implemented tools share one entry, so a client that invents names cannot
  // make the timing table grow.
  const std::string timingKey =
      std::find(implemented.begin(), implemented.end(), request.tool) != implemented.end()
          ? request.tool
          : "unknown_tool";
  const std::string& tool = request.tool;

  // Refusals before the request is counted.
  std::optional<AutomationFailure> refusal;
  try {
    if (request.version != AutomationContract::version) {
      throw AutomationFailure("INCOMPATIBLE_VERSION", "Update Quillmark and its helper together.",
                              Committed::no, Retryable::no);
    }
    requireAccess(std::nullopt, Committed::no);
    if (token.isCancelled()) throw cancelled();
    if (recoveryRequired || maintenance) {
      throw busy("The assistant workspace is recovering. Retry after it finishes.", Retryable::yes);
    }
    // active does not yet include this request. With 3 active an ordinary tool is admitted as the
    // fourth and with 4 it is refused; a recovery tool is still admitted with 7 active, so a full
    // workspace can be asked about its work or told to cancel it.
    if (active > (listed(recoveryTools, tool) ? 7 : 3)) {
      throw busy("Wait for an assistant operation to finish.", Retryable::yes);
    }
    if (!request.arguments.object()) {
      throw AutomationFailure::invalid("Arguments must be an object.");
    }
    if (quitPending) {
      // A missing action or one that is not a string leaves name null and is not admitted.
      const AutomationValue* action = request.arguments["action"];
      const std::string* name = action ? action->string() : nullptr;
      const bool admitted = listed(quitTimeTools, tool) || (tool == "perform_native_action" &&
                                                            name && listed(quitTimeActions, *name));
      if (!admitted) {
        throw busy(
            "Application quit is pending. Recover its receipt or explicitly resume the "
            "application.",
            Retryable::no);
      }
    }
  } catch (const AutomationFailure& failure) {
    refusal = failure;
  }
  if (refusal) {
    recordTiming(timingKey, start);
    co_return failed(request, std::move(*refusal));
  }

  // Admitted: counted from here until the answer.
  // Taken, not copied: a request's arguments can be most of 32 MiB.
  AutomationValue::Object arguments = std::move(*request.arguments.mutableObject());
  // From here each way out must subtract 1 and announce it; a missed decrement would use up a
  // place for good and keep authorizeQuit from passing.
  active += 1;
  announceActivity();
  // The generation at admission is the grant this request acts under. It is compared again when
  // the task starts and when it ends.
  const Uuid grant = generation;
  bool holdsVisualWork = false;
  const bool mutating = listed(mutatingTools, tool);
  std::optional<std::string> key;
  // A key that is missing or not a string leaves key unset, and the request is then neither
  // serialised nor counted by key here.
  if (const auto found = arguments.find("idempotency_key"); found != arguments.end()) {
    if (const std::string* text = found->second.string()) key = *text;
  }
  try {
    if (listed(visualTools, tool)) {
      if (visualWork) throw busy("Wait for the current image operation to finish.", Retryable::yes);
      visualWork = true;
      // Remembers that this request set the flag. A request refused because another one holds
      // visualWork must not clear it on its way out.
      holdsVisualWork = true;
    }
    if (mutating && key && running.contains(*key)) {
      throw busy("This operation is already running. Recover it before retrying.", Retryable::yes);
    }
    // Runs before the count, so that receipts it drops no longer take up a place.
    expireReceipts();
    // A key that already has a receipt or an interrupted entry needs no new place, so replays and
    // recovery get through even at the limit.
    if (mutating && key && !key->empty() && !receipts.contains(*key) &&
        !interrupted.contains(*key)) {
      std::size_t retained = receipts.size() + interrupted.size();
      for (const auto& [runningKey, task] : running) {
        // A running operation may yet leave a receipt, so it is counted unless its key is counted
        // already. With 3 receipts, 1 interrupted entry and 2 running keys, one of which has a
        // receipt, retained is 5.
        if (!receipts.contains(runningKey) && !interrupted.contains(runningKey)) ++retained;
      }
      if (retained >= retainedOperationLimit) {
        throw AutomationFailure(
            "LIMIT_EXCEEDED",
            "This connection has reached its retained operation limit. Retained side-effect "
            "receipts will not be evicted to permit unsafe retries. Wait for their retention "
            "period or explicitly start a new native connection grant.",
            Committed::no, Retryable::no);
      }
    }
  } catch (const AutomationFailure& failure) {
    refusal = failure;
  }
  if (refusal) {
    if (holdsVisualWork) visualWork = false;
    active -= 1;
    announceActivity();
    recordTiming(timingKey, start);
    co_return failed(request, std::move(*refusal));
  }

  // The tool runs in a task of its own, cancelled with the request.
  auto body = [this, grant, tool, arguments = std::move(arguments)](
                  CancellationToken taskToken) mutable -> Task<AutomationToolResult> {
    // Checked again because access may have been withdrawn between admission and the start of the
    // task.
    requireAccess(grant, Committed::no);
    co_return co_await dispatch(tool, std::move(arguments), grant, taskToken);
  };
  const RequestTask task = startTask(token, std::move(body));
  const Uuid requestID = Uuid::random();
  requests.insert_or_assign(requestID, task);
  const bool registered = mutating && key.has_value();
  // Lets cancelOperation find the task by its key, and makes a second request with the same key
  // fail as busy until the entry is erased.
  if (registered) running.insert_or_assign(*key, task);

  std::optional<AutomationToolResult> outcome;
  std::exception_ptr error;
  try {
    outcome = co_await task.value();
  } catch (...) {
    // Held back rather than thrown on, so that the release steps below run for failures too.
    error = std::current_exception();
  }

  if (outcome) {
    // If access was lost while the tool ran, the result is withheld. The refusal then says whether
    // the change was committed, so the client does not take a completed change for one that never
    // happened.
    const AutomationValue* member = outcome->result["committed"];
    const bool committed = member && member->boolean() == true;
    try {
      requireAccess(grant, committed ? Committed::yes : Committed::no);
    } catch (...) {
      outcome.reset();
      error = std::current_exception();
    }
  }
  // Under another generation the table is left alone, as its entries may belong to the new grant.
  if (registered && generation == grant) {
    // A key re-used by a later request of this grant belongs to that request.
    if (const auto entry = running.find(*key); entry != running.end() && entry->second == task) {
      running.erase(entry);
    }
  }
  requests.erase(requestID);
  if (holdsVisualWork) visualWork = false;
  active -= 1;
  announceActivity();
  recordTiming(timingKey, start);
  if (outcome) {
    co_return AutomationResponse(request.id, std::move(outcome->result),
                                 std::move(outcome->images));
  }
  co_return failed(request, mapFailure(error));
}

}  // namespace quillmark
