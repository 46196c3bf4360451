// Intake's gates in their order, each refusal with its flags, what a refused
// request leaves counted, and how a tool's end is answered.

#include "WorkspaceTestSupport.h"
#include "shared/automation/AutomationAppSession.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace quillmark {
namespace {

using test::HeldTool;
using test::WorkspaceHarness;

// The smallest arguments the keyed tools here need: an idempotency key and nothing else.
AutomationValue keyed(const std::string& key) {
  return AutomationValue::Object{{"idempotency_key", key}};
}

// The scenario gets a fresh harness, makes its own side checks, and returns the one answer that is
// compared with the columns. The two flags are read only when a code is given.
struct IntakeRow {
  const char* name;
  // Runs the scenario; returns the answer under test.
  std::function<AutomationResponse(WorkspaceHarness&)> scenario;
  const char* code;  // nullptr: answered with a result
  const char* message;
  bool committed;
  bool retryable;
};

// Several rows would be stopped by more than one gate, or let a neighbouring request through, so
// that the code returned shows which gate comes first and how far it reaches.
const IntakeRow intakeRows[] = {
    {"an incompatible version, uncounted and timed",
     [](WorkspaceHarness& harness) {
       std::vector<int> activity;
       harness.workspace.onActivity = [&](int active) { activity.push_back(active); };
       AutomationRequest request(Uuid(), "get_operation", keyed("k"));
       request.version = 2;
       // Uses start() and not call(), because the request itself had to be altered first.
       const auto answer = harness.start(request);
       harness.loop.runUntilIdle();
       // The refusal comes before the request is counted, so the activity callback stays silent,
       // yet the timing below is still recorded.
       EXPECT_TRUE(activity.empty());
       EXPECT_EQ(harness.workspace.diagnosticTimings.at("get_operation").count, 1);
       return answer->value();
     },
     "INCOMPATIBLE_VERSION", "Update Quillmark and its helper together.", false, false},
    {"connections off, even for get_operation",
     [](WorkspaceHarness& harness) {
       // Takes away access and grant together. Even reading back an old receipt then needs a
       // connection that is switched on.
       harness.workspace.configure(AutomationAccess{}, std::nullopt);
       return harness.call("get_operation", keyed("k"));
     },
     "ACCESS_DENIED",
     "Enable Assistant Connections in Quillmark Settings. Revoked requests must start again "
     "under the new grant.",
     false, false},
    {"recovering",
     [](WorkspaceHarness& harness) {
       // Recovery ends by itself, which is why this refusal is marked retryable.
       harness.workspace.recoveryRequired = true;
       return harness.call("get_capabilities");
     },
     "DOCUMENT_BUSY", "The assistant workspace is recovering. Retry after it finishes.", false,
     true},
    {"a fifth ordinary request while four run",
     [](WorkspaceHarness& harness) {
       HeldTool held;
       harness.workspace.tools.getAppState = held.handler();
       // The four calls stay open in the held tool and fill the places for ordinary requests.
       for (int index = 0; index < 4; ++index) harness.start("get_app_state");
       harness.loop.runUntilIdle();
       EXPECT_EQ(harness.workspace.active, 4);
       // Recovery tools still pass until eight are active.
       harness.receipt("k", AutomationValue::Object{{"status", "done"}}, harness.now);
       // Passes as the fifth request: the limit of four does not hold for recovery tools, so a
       // client can still look up an outcome when the workspace is busy.
       EXPECT_EQ(test::failureCode(harness.call("get_operation", keyed("k"))), "(none)");
       // Stands for eight running requests.
       harness.workspace.active = 8;
       EXPECT_EQ(test::failureCode(harness.call("get_operation", keyed("k"))), "DOCUMENT_BUSY");
       // Back to the true number of held requests, so the last call is refused by the limit of
       // four and not by the limit of eight.
       harness.workspace.active = 4;
       return harness.call("edit_document", keyed("e"));
     },
     "DOCUMENT_BUSY", "Wait for an assistant operation to finish.", false, true},
    {"arguments as an array, before the quit check",
     [](WorkspaceHarness& harness) {
       // Both faults are present at once. Getting INVALID_ARGUMENT and not DOCUMENT_BUSY shows
       // that the shape of the arguments is checked first.
       harness.workspace.quitPending = true;
       return harness.call("list_sources", AutomationValue::Array{});
     },
     "INVALID_ARGUMENT", "Arguments must be an object.", false, false},
    {"a pending quit",
     [](WorkspaceHarness& harness) {
       harness.workspace.quitPending = true;
       harness.workspace.tools.performNativeAction = test::echoTool();
       // The way out of a pending quit has to stay open. The gate looks at the action and not just
       // at the tool, since hide_application is refused below.
       const auto resume = harness.call("perform_native_action",
                                        AutomationValue::Object{{"action", "resume_application"}});
       EXPECT_EQ(test::failureCode(resume), "(none)");
       EXPECT_EQ(
           test::failureCode(harness.call("perform_native_action",
                                          AutomationValue::Object{{"action", "hide_application"}})),
           "DOCUMENT_BUSY");
       return harness.call("list_sources");
     },
     "DOCUMENT_BUSY",
     "Application quit is pending. Recover its receipt or explicitly resume the application.",
     false, false},
    {"two visual-work requests",
     [](WorkspaceHarness& harness) {
       HeldTool held;
       // This tool is also handed the document, which the held tool's handler does not take. The
       // adapter drops it and passes the workspace's generation in its place in the plain
       // signature.
       harness.workspace.tools.inspectDocument =
           [held](AutomationWorkspace& workspace, AutomationWorkspace::Document,
                  AutomationValue::Object arguments, CancellationToken token) mutable {
             return held.handler()(workspace, std::move(arguments), workspace.generation, token);
           };
       const auto document = test::makeDocument();
       // The document must be held by the harness, or its id in the arguments would not lead to
       // one.
       harness.hold(document);
       const AutomationValue arguments =
           AutomationValue::Object{{"document_id", document->id().string()}};
       harness.start("inspect_document", arguments);
       harness.loop.runUntilIdle();
       EXPECT_TRUE(harness.workspace.visualWork);
       // The gate concerns image operations alone; other requests still pass while one is running.
       EXPECT_EQ(test::failureCode(harness.call("get_capabilities")), "(none)");
       return harness.call("inspect_document", arguments);
     },
     "DOCUMENT_BUSY", "Wait for the current image operation to finish.", false, true},
    {"one key twice, then after the first ends",
     [](WorkspaceHarness& harness) {
       HeldTool held;
       harness.workspace.tools.commitEdit = held.handler();
       const auto first = harness.start("commit_edit", keyed("k"));
       harness.loop.runUntilIdle();
       // Refused while the first call holds the key, without reaching the tool: the count of 2
       // below is made up of the first call and the one after it.
       const auto second = harness.call("commit_edit", keyed("k"));
       held.answer(0, AutomationValue::Object{{"status", "committed"}});
       harness.loop.runUntilIdle();
       EXPECT_EQ(test::failureCode(first->value()), "(none)");
       // The key is freed when its request ends, so using it again is not blocked by a stale
       // entry.
       EXPECT_TRUE(harness.workspace.running.empty());
       harness.start("commit_edit", keyed("k"));
       harness.loop.runUntilIdle();
       // The tool was reached again because no receipt was stored for "k" here; intake by itself
       // does not replay an earlier answer.
       EXPECT_EQ(held.count(), 2u);
       return second;
     },
     "DOCUMENT_BUSY", "This operation is already running. Recover it before retrying.", false,
     true},
    {"an empty key reaches the tool and is not counted",
     [](WorkspaceHarness& harness) {
       // 512 receipts fill the limit that the next row measures, so a new named key would be
       // refused here. The empty key passes and is left for the tool to judge.
       for (int index = 0; index < 512; ++index) {
         harness.receipt("r" + std::to_string(index), AutomationValue::Object{}, harness.now);
       }
       harness.workspace.tools.commitEdit = test::echoTool();
       return harness.call("commit_edit", keyed(""));
     },
     nullptr, nullptr, false, false},
    {"the retained-operation limit",
     [](WorkspaceHarness& harness) {
       // 511 receipts and one running call make 512, so running keys count towards the limit as
       // well. The next new key is the one refused.
       for (int index = 0; index < 511; ++index) {
         harness.receipt("r" + std::to_string(index), AutomationValue::Object{}, harness.now);
       }
       HeldTool held;
       harness.workspace.tools.commitEdit = held.handler();
       harness.start("commit_edit", keyed("running"));
       harness.loop.runUntilIdle();
       // A key with a stored outcome is never refused here.
       harness.workspace.tools.exportDocument = test::echoTool();
       // "r7" is among the receipts stored above. Retrying it adds nothing to the count, so it
       // passes although the limit is reached.
       EXPECT_EQ(test::failureCode(harness.call("export_document", keyed("r7"))), "(none)");
       return harness.call("export_document", keyed("new"));
     },
     "LIMIT_EXCEEDED",
     "This connection has reached its retained operation limit. Retained side-effect receipts "
     "will not be evicted to permit unsafe retries. Wait for their retention period or "
     "explicitly start a new native connection grant.",
     false, false},
    {"committed after a grant change",
     [](WorkspaceHarness& harness) {
       Completion<> proceed;
       // The tool keeps a copy of proceed, and succeed() on the outer one releases it, so the two
       // share their state. This holds the tool open until the grant has changed.
       harness.workspace.tools.exportDocument =
           [proceed](AutomationWorkspace&, AutomationValue::Object, Uuid,
                     CancellationToken) -> Task<AutomationToolResult> {
         co_await proceed.wait();
         co_return AutomationToolResult{AutomationValue::Object{{"committed", true}}, {}};
       };
       const auto answer = harness.start("export_document", keyed("k"));
       harness.loop.runUntilIdle();
       // The grant changes while the tool is suspended, so the request was admitted under one
       // grant and ends under another.
       harness.workspace.configure(test::fullAccess(), Uuid::random());
       // The tool now reports committed true. The result itself is withheld under the new grant,
       // but the refusal carries the flag, so the caller learns that a side effect took place.
       proceed.succeed();
       harness.loop.runUntilIdle();
       // The entry of the old grant is left alone by the finishing request.
       return answer->value();
     },
     "ACCESS_DENIED",
     "Enable Assistant Connections in Quillmark Settings. Revoked requests must start again "
     "under the new grant.",
     true, false},
    {"a tool's own failure after a grant change",
     [](WorkspaceHarness& harness) {
       Completion<> proceed;
       harness.workspace.tools.exportDocument =
           [proceed](AutomationWorkspace&, AutomationValue::Object, Uuid,
                     CancellationToken) -> Task<AutomationToolResult> {
         co_await proceed.wait();
         // Unlike a result, a failure thrown by the tool keeps its own code, text and flags across
         // the change of grant.
         throw AutomationFailure("STORAGE_UNCERTAIN", "Unsure.", Committed::yes, Retryable::no);
       };
       const auto answer = harness.start("export_document", keyed("k"));
       harness.loop.runUntilIdle();
       harness.workspace.configure(test::fullAccess(), Uuid::random());
       proceed.succeed();
       harness.loop.runUntilIdle();
       return answer->value();
     },
     "STORAGE_UNCERTAIN", "Unsure.", true, false},
    {"a file-system error's text hidden",
     [](WorkspaceHarness& harness) {
       harness.workspace.tools.exportDocument =
           [](AutomationWorkspace&, AutomationValue::Object, Uuid,
              CancellationToken) -> Task<AutomationToolResult> {
         // The text of a filesystem_error can include its path, which is what must not reach the
         // answer.
         throw std::filesystem::filesystem_error("secret", "/home/user/private.png",
                                                 std::make_error_code(std::errc::io_error));
         // Never reached, but it makes the lambda a coroutine: without it the exception would
         // leave the call itself and not arrive through the task.
         co_return AutomationToolResult{};
       };
       const auto answer = harness.call("export_document", keyed("k"));
       // Searches the whole serialized answer, so a path in any field would be found, not just one
       // in the message.
       EXPECT_EQ(answer.json().find("/home/user"), std::string::npos);
       return answer;
     },
     "OPERATION_FAILED",
     "Quillmark could not complete the operation. No private input was added to diagnostics.",
     false, false},
    {"cancel: reaching the tool",
     [](WorkspaceHarness& harness) {
       HeldTool held;
       harness.workspace.tools.commitEdit = held.handler();
       const CancellationSource helper;
       const auto answer = harness.start("commit_edit", keyed("k"), helper.token());
       harness.loop.runUntilIdle();
       helper.cancel();
       // Cancelling the helper's source reaches the tool's token at once; the request then needs
       // another turn of the loop to end.
       EXPECT_TRUE(held.call(0).token.isCancelled());
       harness.loop.runUntilIdle();
       return answer->value();
     },
     "CANCELLED",
     "The operation was cancelled before returning a result. Recover a mutating operation "
     "before retrying.",
     false, false},
    {"already cancelled before admission",
     [](WorkspaceHarness& harness) {
       const CancellationSource helper;
       // Cancelled before the request starts. Even a tool that changes nothing answers CANCELLED,
       // with the same text as one stopped halfway.
       helper.cancel();
       const auto answer = harness.start("get_capabilities", {}, helper.token());
       harness.loop.runUntilIdle();
       return answer->value();
     },
     "CANCELLED",
     "The operation was cancelled before returning a result. Recover a mutating operation "
     "before retrying.",
     false, false},
};

TEST(RequestIntake, GatesInOrder) {
  for (const IntakeRow& row : intakeRows) {
    SCOPED_TRACE(row.name);
    WorkspaceHarness harness;
    // The trace and the new harness belong to one row, so counts and flags set by hand in a
    // scenario do not leak into the next.
    const AutomationResponse response = row.scenario(harness);
    // A row without a code must give a result; its flag columns are placeholders and are skipped.
    if (!row.code) {
      EXPECT_FALSE(response.error) << response.json();
      EXPECT_TRUE(response.result);
      continue;
    }
    ASSERT_TRUE(response.error) << response.json();
    // A response carries an error or a result, not both.
    EXPECT_FALSE(response.result);
    EXPECT_EQ(response.error->code, row.code);
    EXPECT_EQ(response.error->message, row.message);
    EXPECT_EQ(response.error->committed, row.committed);
    EXPECT_EQ(response.error->retryable, row.retryable);
  }
}

TEST(RequestIntake, CountsEachRequestAndTellsTheApplication) {
  WorkspaceHarness harness;
  std::vector<int> activity;
  // Collects the value passed on each change, so the order of rises and falls can be compared and
  // not just the final count.
  harness.workspace.onActivity = [&](int active) { activity.push_back(active); };
  HeldTool held;
  harness.workspace.tools.acquireImage = held.handler();
  const auto answer = harness.start("acquire_image", keyed("k"));
  // Stops at the held tool, where the count, the visual-work flag, the request entry and the
  // running key must stand together.
  harness.loop.runUntilIdle();
  EXPECT_EQ(harness.workspace.active, 1);
  EXPECT_TRUE(harness.workspace.visualWork);
  EXPECT_EQ(harness.workspace.requests.size(), 1u);
  EXPECT_TRUE(harness.workspace.running.contains("k"));
  held.answer(0, AutomationValue::Object{{"ok", true}});
  harness.loop.runUntilIdle();
  EXPECT_EQ((**answer).result, AutomationValue(AutomationValue::Object{{"ok", true}}));
  // One rise and one fall: the callback gets the new number of active requests, not a difference.
  EXPECT_EQ(activity, (std::vector<int>{1, 0}));
  EXPECT_FALSE(harness.workspace.visualWork);
  EXPECT_TRUE(harness.workspace.requests.empty());
  EXPECT_TRUE(harness.workspace.running.empty());

  // Refused after admission: counted up and down again.
  harness.workspace.visualWork = true;
  EXPECT_EQ(test::failureCode(harness.call("acquire_image", keyed("j"))), "DOCUMENT_BUSY");
  // The refused request passed admission first, so it adds its own pair of 1 and 0.
  EXPECT_EQ(activity, (std::vector<int>{1, 0, 1, 0}));
  // The refused request did not set this flag and so must not clear it, or a third image operation
  // could start beside the first.
  EXPECT_TRUE(harness.workspace.visualWork);
}

TEST(RequestIntake, UnknownToolsAreTimedTogether) {
  WorkspaceHarness harness;
  // Tool names are matched with their case: this one differs from a real tool in its capitals
  // alone and is still unknown.
  const auto answer = harness.call("Get_Capabilities");
  EXPECT_EQ(test::failureCode(answer), "UNSUPPORTED_OPERATION");
  harness.call("launch_rockets");
  // The two wrong names share one entry with a count of 2, so made-up names cannot make the timing
  // table grow.
  EXPECT_EQ(harness.workspace.diagnosticTimings.at("unknown_tool").count, 2);
  EXPECT_FALSE(harness.workspace.diagnosticTimings.contains("Get_Capabilities"));
}

// The application's helper connection serves its requests through intake,
// and the helper's cancel: reaches the running tool.
TEST(RequestIntake, TheHelperSessionServesThroughIntake) {
  WorkspaceHarness harness;
  HeldTool held;
  harness.workspace.tools.commitEdit = held.handler();
  // Connects the session to the workspace's own handler, so requests pass the same gates as in the
  // tests above.
  const auto session = AutomationAppSession::create(harness.workspace.requestHandler());
  std::vector<AutomationResponse> replies;
  // Replies are kept in the order they arrive, which need not be the order in which the requests
  // were sent.
  const auto reply = [&](std::string bytes) {
    replies.push_back(AutomationResponse::fromJson(bytes));
  };
  const Uuid connection = Uuid::random();
  // Asks for an unknown key, so it ends by itself, while the second request stays held in its
  // tool.
  session->perform(AutomationRequest(connection, "get_operation",
                                     AutomationValue::Object{{"idempotency_key", "other"}}, "one")
                       .json(),
                   reply);
  session->perform(AutomationRequest(connection, "commit_edit",
                                     AutomationValue::Object{{"idempotency_key", "k"}}, "two")
                       .json(),
                   reply);
  harness.loop.runUntilIdle();
  // Must be an ASSERT because the element is read next. One reply shows that the held request has
  // not been answered early.
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].id, "one");
  EXPECT_EQ(test::failureCode(replies[0]), "OPERATION_EXPIRED");
  // The session is told the request's id, "two", and not its idempotency key "k".
  session->cancel("two");
  harness.loop.runUntilIdle();
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[1].id, "two");
  EXPECT_EQ(test::failureCode(replies[1]), "CANCELLED");
  // The cancelled request has been counted down again, so the connection leaves nothing active
  // behind.
  EXPECT_EQ(harness.workspace.active, 0);
}

}  // namespace
}  // namespace quillmark
