/*
 * Routes an admitted request to the code that answers it, by comparing the tool's name. Most tools
 * live in handler slots that are filled elsewhere, and callSlot gives an empty slot the same
 * failure as an unknown name. Capabilities, cancellation and operation lookup are answered without
 * a slot. Inspection does more here than the others, since it must first settle whether a document
 * or a stage is meant.
 */
#include "app/automation/workspace/AutomationWorkspace.h"

#include "shared/automation/AutomationArguments.h"
#include "shared/automation/AutomationContract.h"

namespace quillmark {

namespace {

AutomationFailure notImplemented() {
  return AutomationFailure("UNSUPPORTED_OPERATION",
                           "This operation is not implemented in this Quillmark build. Inspect "
                           "implemented_tools in get_capabilities.",
                           Committed::no, Retryable::no);
}

// A slot that no tool library has filled yet answers as an unknown tool would.
template <typename Handler, typename... Arguments>
Task<AutomationToolResult> callSlot(Handler handler, Arguments... arguments) {
  // Handler and arguments are taken by value, so they live in this coroutine's frame until the
  // awaited handler has finished.
  if (!handler) throw notImplemented();
  co_return co_await handler(std::move(arguments)...);
}

AutomationToolResult plain(AutomationValue result) {
  return AutomationToolResult{std::move(result), {}};
}

}  // namespace

// Finds the live stage that stage_id names. The reference points into stages and holds only while
// that entry stays there, so a caller that waits must first copy what it needs afterwards.
const AutomationWorkspace::Stage& AutomationWorkspace::stageFor(
    const AutomationValue::Object& arguments) const {
  const std::string text = stringArgument("stage_id", std::nullopt, arguments);
  const std::optional<Uuid> id = Uuid::parse(text);
  // Text that is not an identifier is treated like an unknown stage, so it gives OPERATION_EXPIRED
  // and not an argument error.
  const auto found = id ? stages.find(*id) : stages.end();
  if (found == stages.end() || !stageIsLive(found->second)) {
    throw AutomationFailure(
        "OPERATION_EXPIRED",
        "This stage expired or was discarded. Inspect the document and prepare a new edit.",
        Committed::no, Retryable::no);
  }
  return found->second;
}

Task<AutomationToolResult> AutomationWorkspace::dispatch(std::string tool,
                                                         AutomationValue::Object arguments,
                                                         Uuid grant, CancellationToken token) {
  // Passed on through std::ref because callSlot takes its arguments by value; without the wrapper
  // the workspace itself would be the value to copy.
  AutomationWorkspace& self = *this;
  if (tool == "get_app_state") {
    co_return co_await callSlot(tools.getAppState, std::ref(self), std::move(arguments), grant, token);
  }
  if (tool == "update_preferences") {
    co_return co_await callSlot(tools.updatePreferences, std::ref(self), std::move(arguments), grant, token);
  }
  if (tool == "get_document_history") {
    co_return co_await callSlot(tools.getDocumentHistory, std::ref(self), std::move(arguments), grant, token);
  }
  if (tool == "navigate_history") {
    co_return co_await callSlot(tools.navigateHistory, std::ref(self), std::move(arguments), grant, token);
  }
  if (tool == "set_document_page") {
    co_return co_await callSlot(tools.setDocumentPage, std::ref(self), std::move(arguments), grant, token);
  }
  if (tool == "perform_native_action") {
    // The action is compared as a JSON string without checking its type: a
    // number or a missing action goes to the general handler, which refuses it.
    const auto action = arguments.find("action");
    const std::string* name = action != arguments.end() ? action->second.string() : nullptr;
    // Picks the slot by action: "quit_application" goes to tools.quitApplication, while an action
    // not named here goes to the general handler.
    const ToolHandler& handler = name && *name == "connection_diagnostics"
                                     ? tools.diagnoseConnection
                                 : name && *name == "quit_application" ? tools.quitApplication
                                                                       : tools.performNativeAction;
    co_return co_await callSlot(handler, std::ref(self), std::move(arguments), grant, token);
  }
  if (tool == "get_capabilities") {
    // Returns a bare value, which plain wraps as a result without images.
    co_return plain(co_await getCapabilities(arguments, grant, token));
  }
  if (tool == "list_sources") {
    co_return co_await callSlot(tools.listSources, std::ref(self), std::move(arguments), grant, token);
  }
  if (tool == "acquire_image") {
    co_return co_await callSlot(tools.acquireImage, std::ref(self), std::move(arguments), grant, token);
  }
  if (tool == "inspect_document") {
    // Arguments are checked here because the inspection slot serves two paths and is handed a
    // candidate or document that has already been chosen.
    requireKnownArguments({"document_id", "stage_id", "view", "crop"}, arguments);
    const bool hasDocument = arguments.contains("document_id");
    if (hasDocument && arguments.contains("stage_id")) {
      throw AutomationFailure::invalid("Specify document_id or stage_id, not both.");
    }
    if (!hasDocument && arguments.contains("stage_id")) {
      const Stage& stage = stageFor(arguments);
      // Identifier and version are copied before the wait, since a cancelOperation running
      // meanwhile can erase the stage and leave the reference dangling.
      const Uuid stageID = stage.id;
      const std::string expectedVersion = stage.expectedVersion;
      AutomationToolResult inspection = co_await callSlot(tools.inspectDocument, std::ref(self),
                                                          stage.candidate, arguments, token);
      const AutomationValue::Object* object = inspection.result.object();
      // The members below can be added only to an object, so another kind of result is refused
      // rather than returned without its stage mark.
      if (!object) {
        throw AutomationFailure("OPERATION_FAILED", "The stage inspection is not an object.",
                                Committed::no, Retryable::no);
      }
      AutomationValue::Object marked = *object;
      // Overrides what the inspection reported, so the client sees the stage's identifier and the
      // version recorded in the stage as expectedVersion.
      marked["stage_id"] = stageID.string();
      marked["version"] = expectedVersion;
      // handle reads this member as well: if access is lost before the answer, the refusal reports
      // nothing as committed.
      marked["committed"] = false;
      co_return AutomationToolResult{AutomationValue(std::move(marked)),
                                     std::move(inspection.images)};
    }
    // A call with neither document_id nor stage_id also arrives here and is left to
    // resolveDocument.
    Document document = resolveDocument(arguments, DocumentUse::read);
    co_return co_await callSlot(tools.inspectDocument, std::ref(self), std::move(document),
                                arguments, token);
  }
  if (tool == "mark_regions") {
    co_return co_await callSlot(tools.markRegions, std::ref(self), std::move(arguments), grant, token);
  }
  if (tool == "edit_document") {
    // An edit carries no marking, so the slot gets an empty optional.
    const std::optional<Marking> noMarking;
    co_return co_await callSlot(tools.prepareEdit, std::ref(self), arguments, grant, noMarking,
                                token);
  }
  if (tool == "commit_edit") {
    co_return co_await callSlot(tools.commitEdit, std::ref(self), std::move(arguments), grant, token);
  }
  // Neither of these two waits, so each works on the tables in a single step. Both are needed for
  // recovery and do not depend on a filled slot.
  if (tool == "cancel_operation") co_return plain(cancelOperation(arguments, grant));
  if (tool == "get_operation") co_return plain(getOperation(arguments));
  if (tool == "present_document") {
    co_return co_await callSlot(tools.presentDocument, std::ref(self), std::move(arguments), grant, token);
  }
  if (tool == "export_document") {
    co_return co_await callSlot(tools.exportDocument, std::ref(self), std::move(arguments), grant, token);
  }
  if (tool == "release_document") {
    co_return co_await callSlot(tools.releaseDocument, std::ref(self), std::move(arguments), grant, token);
  }
  // Reached when no name above matched.
  throw notImplemented();
}

}  // namespace quillmark
