// Routing by tool name: every tool reaches its own handler, empty slots and
// unknown names answer as not implemented, the native-action split, and the
// document or stage choice of inspect_document.

#include "WorkspaceTestSupport.h"
#include "shared/automation/AutomationContract.h"

#include <gtest/gtest.h>

#include <map>

namespace quillmark {
namespace {

using Slots = AutomationWorkspace::ToolSlots;

// Empty slots and unknown names are both expected to answer with this exact text, so a change of
// wording in the workspace has to be repeated here.
const char* const notImplemented =
    "This operation is not implemented in this Quillmark build. Inspect implemented_tools in "
    "get_capabilities.";

// Runs one call to its end on the harness's loop, under the harness's grant and with a default
// cancellation token. A refusal leaves here as a thrown AutomationFailure, which the try block and
// EXPECT_AUTOMATION_FAILURE below depend on.
AutomationToolResult dispatch(test::WorkspaceHarness& harness, const std::string& tool,
                              AutomationValue::Object arguments) {
  return test::awaitTask(harness.loop,
                         harness.workspace.dispatch(tool, std::move(arguments), harness.grant, {}));
}

// Fills every slot with a handler that answers its own name.
void fillSlots(AutomationWorkspace& workspace) {
  // The inner lambda is a coroutine, and a coroutine reads captures through its closure instead of
  // copying them into its frame. The handler therefore has to stay alive, name included, until the
  // task it returned has finished.
  const auto named = [](std::string name) -> AutomationWorkspace::ToolHandler {
    return [name](AutomationWorkspace&, AutomationValue::Object, Uuid,
                  CancellationToken) -> Task<AutomationToolResult> {
      // The image is there so that a test can see whether the workspace hands a handler's images
      // on.
      co_return AutomationToolResult{AutomationValue::Object{{"handler", name}},
                                     {AutomationImage(QByteArray("png"))}};
    };
  };
  Slots& filled = workspace.tools;
  filled.getAppState = named("getAppState");
  filled.updatePreferences = named("updatePreferences");
  filled.getDocumentHistory = named("getDocumentHistory");
  filled.navigateHistory = named("navigateHistory");
  filled.setDocumentPage = named("setDocumentPage");
  // This slot and quitApplication have no tool name of their own: perform_native_action picks them
  // by its action string.
  filled.diagnoseConnection = named("diagnoseConnection");
  filled.quitApplication = named("quitApplication");
  filled.performNativeAction = named("performNativeAction");
  filled.listSources = named("listSources");
  filled.acquireImage = named("acquireImage");
  filled.markRegions = named("markRegions");
  filled.commitEdit = named("commitEdit");
  filled.presentDocument = named("presentDocument");
  filled.exportDocument = named("exportDocument");
  filled.releaseDocument = named("releaseDocument");
  // This slot takes a document the workspace has already looked up instead of a grant. Answering
  // the id and version it was handed shows whether the call was routed to a document or to a
  // stage's candidate.
  filled.inspectDocument = [](AutomationWorkspace&, AutomationWorkspace::Document document,
                              AutomationValue::Object,
                              CancellationToken) -> Task<AutomationToolResult> {
    co_return AutomationToolResult{
        AutomationValue::Object{{"handler", "inspectDocument"},
                                {"inspected", document.model->id().string()},
                                {"version", document.version()}},
        {AutomationImage(QByteArray("png"))}};
  };
  // Answers without an image, which is why edit_document is the one row that expects none.
  filled.prepareEdit = [](AutomationWorkspace&, AutomationValue::Object, Uuid,
                          std::optional<AutomationWorkspace::Marking> marking,
                          CancellationToken) -> Task<AutomationToolResult> {
    co_return AutomationToolResult{
        AutomationValue::Object{{"handler", "prepareEdit"}, {"marking", marking.has_value()}}, {}};
  };
}

// Each row calls its tool twice on a harness of its own: first with the slots as the workspace
// sets them, then with the stubs in place.
TEST(WorkspaceDispatch, EveryToolReachesItsHandler) {
  struct Row {
    const char* tool;
    const char* handler;  // nullptr: answered by the workspace itself
  };
  const Row rows[] = {
      {"get_app_state", "getAppState"},
      {"update_preferences", "updatePreferences"},
      {"get_document_history", "getDocumentHistory"},
      {"navigate_history", "navigateHistory"},
      {"set_document_page", "setDocumentPage"},
      {"perform_native_action", "performNativeAction"},
      {"get_capabilities", nullptr},
      {"list_sources", "listSources"},
      {"acquire_image", "acquireImage"},
      {"inspect_document", "inspectDocument"},
      {"mark_regions", "markRegions"},
      {"edit_document", "prepareEdit"},
      {"commit_edit", "commitEdit"},
      {"cancel_operation", nullptr},
      {"get_operation", nullptr},
      {"present_document", "presentDocument"},
      {"export_document", "exportDocument"},
      {"release_document", "releaseDocument"},
  };
  // Holds the table to the size of the contract, so a tool added there fails here until it has a
  // row. Only the number is compared, not the names.
  ASSERT_EQ(std::size(rows), AutomationContract::tools().size());
  for (const Row& row : rows) {
    SCOPED_TRACE(row.tool);
    test::WorkspaceHarness harness;
    const auto document = test::makeDocument();
    harness.hold(document);
    harness.stage(harness.workspace.documents.at(document->id()), "s", harness.now);
    // A committed receipt: cancel_operation answers it unchanged.
    harness.receipt("k", AutomationValue::Object{{"status", "done"}, {"committed", true}},
                    harness.now);
    // The key is that of the receipt above, so cancel_operation and get_operation have something
    // to answer. The same arguments go to the other tools except the two given their own below.
    AutomationValue::Object arguments{{"idempotency_key", "k"}};
    // row.tool is a plain character pointer; without the std::string this would compare addresses
    // instead of text.
    if (row.tool == std::string("inspect_document")) {
      arguments = {{"document_id", document->id().string()}};
    }
    if (row.tool == std::string("get_capabilities")) arguments = {};

    // With nothing filled, only the workspace's own tools answer; its own
    // list_sources slot refuses the key it does not take.
    // The slots the workspace fills itself answer with their own refusal.
    const std::map<std::string, AutomationFailure> ownSlots{
        {"list_sources", AutomationFailure::invalid("Unknown parameter: idempotency_key.")},
        {"get_app_state", AutomationFailure::invalid("Unknown parameter: idempotency_key.")},
        {"perform_native_action", AutomationFailure::invalid("action must be a string.")},
        {"update_preferences",
         AutomationFailure("ACCESS_DENIED", "Grant app preference access in Assistant Connections.",
                           Committed::no, Retryable::no)},
    };
    const auto own = ownSlots.find(row.tool);
    // Returning is right only for rows without a handler, and throwing only for rows with one. For
    // example, get_operation has to return here, while acquire_image has to throw the common
    // refusal.
    try {
      const AutomationToolResult unfilled = dispatch(harness, row.tool, arguments);
      EXPECT_FALSE(row.handler) << unfilled.result.json();
    } catch (const AutomationFailure& failure) {
      EXPECT_TRUE(row.handler) << failure.message;
      // A tool listed in ownSlots has to give its own refusal, so list_sources complains about the
      // key. A tool with no entry there has to give UNSUPPORTED_OPERATION.
      EXPECT_EQ(failure, own != ownSlots.end()
                             ? own->second
                             : AutomationFailure("UNSUPPORTED_OPERATION", notImplemented,
                                                 Committed::no, Retryable::no));
    }

    // Filling also replaces the slots the workspace had set itself. That is why list_sources and
    // get_app_state, which refused the key a moment ago, now answer with their stub's name.
    fillSlots(harness.workspace);
    const AutomationToolResult result = dispatch(harness, row.tool, arguments);
    // Indexing gives a pointer that is null when the member is absent, so a tool the workspace
    // answers itself is recognised by the missing name.
    const AutomationValue* handler = result.result["handler"];
    if (row.handler) {
      ASSERT_TRUE(handler);
      EXPECT_EQ(*handler, AutomationValue(row.handler));
      // Handlers' images pass through unchanged.
      EXPECT_EQ(result.images.size(), row.tool == std::string("edit_document") ? 0u : 1u);
    } else {
      EXPECT_FALSE(handler);
      EXPECT_TRUE(result.images.empty());
    }
  }
}

// Covers wrong case, a trailing space, the empty name and the camel-case form. With the slots
// filled, a more lenient match would return a result, and the expected failure would not be
// thrown.
TEST(WorkspaceDispatch, NamesAreExact) {
  for (const char* tool : {"Get_Capabilities", "get_capabilities ", "", "getCapabilities"}) {
    SCOPED_TRACE(tool);
    test::WorkspaceHarness harness;
    fillSlots(harness.workspace);
    EXPECT_AUTOMATION_FAILURE(dispatch(harness, tool, {}), "UNSUPPORTED_OPERATION", notImplemented);
  }
}

// Two exact action strings lead to slots of their own and everything else goes to
// performNativeAction. That includes a different case, a number and no action at all, so judging a
// bad action is left to that handler.
TEST(WorkspaceDispatch, NativeActionsSplitByActionString) {
  struct Row {
    const char* name;
    // Without a value the member is left out of the arguments altogether, which is not the same as
    // sending null.
    std::optional<AutomationValue> action;
    const char* handler;
  };
  const Row rows[] = {
      {"diagnostics", AutomationValue("connection_diagnostics"), "diagnoseConnection"},
      {"quit", AutomationValue("quit_application"), "quitApplication"},
      {"another action", AutomationValue("hide_application"), "performNativeAction"},
      {"unknown action", AutomationValue("Quit_Application"), "performNativeAction"},
      {"a number", AutomationValue(3), "performNativeAction"},
      {"absent", std::nullopt, "performNativeAction"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    test::WorkspaceHarness harness;
    fillSlots(harness.workspace);
    AutomationValue::Object arguments{{"idempotency_key", "k"}};
    if (row.action) arguments["action"] = *row.action;
    const auto result = dispatch(harness, "perform_native_action", arguments);
    EXPECT_EQ(*result.result["handler"], AutomationValue(row.handler));
  }
}

TEST(WorkspaceDispatch, InspectDocumentByDocumentOrStage) {
  test::WorkspaceHarness harness;
  fillSlots(harness.workspace);
  const auto model = test::makeDocument();
  const auto& document = harness.hold(model);
  const auto& live = harness.stage(document, "s", harness.now);
  // Copied out before the second stage is added, so nothing below reads through the reference
  // after the document's stages have changed.
  const Uuid liveID = live.id;
  const std::string candidateID = live.candidate.model->id().string();
  const std::string expectedVersion = live.expectedVersion;
  // 901 seconds is one second more than fifteen minutes. A stage of that age has to count as
  // expired, while the one prepared at the current time has to stay usable.
  const Uuid oldID =
      harness.stage(document, "t", Date{harness.now.secondsSinceReferenceDate - 901}).id;

  struct Row {
    const char* name;
    AutomationValue::Object arguments;
    const char* code;
    const char* message;
  };
  // A document_id that is present but null still conflicts with stage_id, because the presence of
  // the member decides. A stage_id that cannot be parsed gets the same answer as an expired one,
  // and an unknown parameter is refused even though the stage is live.
  const Row rows[] = {
      {"both, the document null",
       {{"stage_id", liveID.string()}, {"document_id", nullptr}},
       "INVALID_ARGUMENT",
       "Specify document_id or stage_id, not both."},
      {"neither", {}, "INVALID_ARGUMENT", "document_id must be a string."},
      {"an unknown key",
       {{"stage_id", liveID.string()}, {"zoom", 2}},
       "INVALID_ARGUMENT",
       "Unknown parameter: zoom."},
      {"an expired stage",
       {{"stage_id", oldID.string()}},
       "OPERATION_EXPIRED",
       "This stage expired or was discarded. Inspect the document and prepare a new edit."},
      {"a stage that is no UUID",
       {{"stage_id", "stage"}},
       "OPERATION_EXPIRED",
       "This stage expired or was discarded. Inspect the document and prepare a new edit."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The stub would accept any of these arguments, so each refusal has to come from the workspace
    // before the handler is called.
    EXPECT_AUTOMATION_FAILURE(dispatch(harness, "inspect_document", row.arguments), row.code,
                              row.message);
  }

  const auto byDocument = dispatch(harness, "inspect_document",
                                   {{"document_id", model->id().string()}, {"view", "fit"}});
  EXPECT_EQ(*byDocument.result["inspected"], AutomationValue(model->id().string()));
  // The stage's members are added only when a stage was asked for.
  EXPECT_FALSE(byDocument.result["stage_id"]);

  // A stage inspects its candidate, reported against the version it was prepared for.
  const auto byStage = dispatch(harness, "inspect_document", {{"stage_id", liveID.string()}});
  EXPECT_EQ(*byStage.result["inspected"], AutomationValue(candidateID));
  // The stub answers neither stage_id nor committed, so the workspace has to add both to the
  // handler's result.
  EXPECT_EQ(*byStage.result["stage_id"], AutomationValue(liveID.string()));
  EXPECT_EQ(*byStage.result["version"], AutomationValue(expectedVersion));
  EXPECT_EQ(*byStage.result["committed"], AutomationValue(false));
  EXPECT_EQ(byStage.images.size(), 1u);
}

// MARK: - Diagnostics

TEST(WorkspaceDiagnostics, SnapshotCountsAndTimings) {
  test::WorkspaceHarness harness;
  AutomationWorkspace& workspace = harness.workspace;
  // Compared as a whole before anything has happened, so a member added, removed or renamed in the
  // snapshot shows up here.
  const AutomationValue fresh = workspace.diagnosticSnapshot();
  EXPECT_EQ(fresh, AutomationValue(AutomationValue::Object{
                       {"active_requests", 0},
                       {"documents", 0},
                       {"stages", 0},
                       {"receipts", 0},
                       {"interrupted_operations", 0},
                       {"recovery_required", false},
                       {"request_timings", AutomationValue::Object{}},
                   }));

  // Two requests of one tool taking 0.5 s and 1.5 s.
  for (double seconds : {0.5, 1.5}) {
    // The start is read before the loop's clock is moved, so the recorded time is exactly the
    // step. The two calls add up to 0.5 + 1.5 = 2.0 seconds with a maximum of 1.5, and the
    // comparison below needs no tolerance.
    const Clock::TimePoint start = Clock::current().now();
    harness.loop.clock().advance(durationFromSeconds(seconds));
    workspace.recordTiming("get_app_state", start);
  }
  // A refused request and an unknown tool are timed too.
  AutomationRequest refused(Uuid(), "get_operation");
  refused.version = 7;
  // The request has only been started at this point; running the loop lets it finish, so that its
  // timing is there when the snapshot is taken.
  const auto answer = harness.start(refused);
  harness.loop.runUntilIdle();
  harness.call("no_such_tool");

  const auto& document = harness.hold(test::makeDocument());
  harness.stage(document, "s", harness.now);
  harness.receipt("r", AutomationValue::Object{}, harness.now);
  const AutomationValue snapshot = workspace.diagnosticSnapshot();
  EXPECT_EQ(*snapshot["documents"], AutomationValue(1));
  EXPECT_EQ(*snapshot["stages"], AutomationValue(1));
  EXPECT_EQ(*snapshot["receipts"], AutomationValue(1));
  // Refers into snapshot, which has to stay alive until the comparison after the grant change.
  const AutomationValue& timings = *snapshot["request_timings"];
  EXPECT_EQ(*timings["get_app_state"],
            AutomationValue(AutomationValue::Object{
                {"count", 2}, {"total_seconds", 2.0}, {"maximum_seconds", 1.5}}));
  EXPECT_EQ(*(*timings["get_operation"])["count"], AutomationValue(1));
  // The name sent was no_such_tool. Unknown names share one entry, so made-up names do not add
  // members to the timings.
  EXPECT_EQ(*(*timings["unknown_tool"])["count"], AutomationValue(1));
  // The three are get_app_state, get_operation and unknown_tool; holding a document, staging an
  // edit and adding a receipt add no timing of their own.
  EXPECT_EQ(timings.object()->size(), 3u);

  // A grant change keeps the timings and drops the counts.
  workspace.configure(test::fullAccess(), Uuid::random());
  const AutomationValue after = workspace.diagnosticSnapshot();
  EXPECT_EQ(*after["request_timings"], timings);
  EXPECT_EQ(*after["documents"], AutomationValue(0));
  EXPECT_EQ(*after["stages"], AutomationValue(0));
  EXPECT_EQ(*after["receipts"], AutomationValue(0));
}

}  // namespace
}  // namespace quillmark
