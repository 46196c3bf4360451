// get_operation and cancel_operation over the receipt, interrupted, running
// and stage tables, as one table of cases each.

#include "WorkspaceTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace quillmark {
namespace {

using test::WorkspaceHarness;

// Turns a braced member list into a value, so a table row can be written as plain nested braces.
AutomationValue object(AutomationValue::Object members) {
  return AutomationValue(std::move(members));
}

// Expected by the rows in which the receipt is still kept but its stage is too old or gone. That
// is answered as a result with committed false, not as a failure.
const AutomationValue expired = object({{"status", "expired"}, {"committed", false}});
const AutomationValue cancelled = object({{"status", "cancelled"}, {"committed", false}});
// Compared word for word, both in the get_operation rows that find nothing and in the check after
// a cancel by stage id.
const char* const noResult =
    "No retained result exists for this operation. Do not assume a previous side effect "
    "succeeded.";

// A row takes one of three forms. A code expects that failure, and result is then not read. No
// code but a result expects that exact value. Neither expects the stored receipt of the key
// "edit", so such a row has to set one up.
struct OperationRow {
  const char* name;
  const char* tool;
  // Sets the tables up and gives the arguments.
  std::function<AutomationValue::Object(WorkspaceHarness&)> setUp;
  std::optional<AutomationValue> result;  // none: the failure below
  // nullptr selects the success branch, and message is then not read.
  const char* code;
  const char* message;
  // Checked after the call.
  std::function<void(WorkspaceHarness&)> after;
};

// Counts back from the harness's own clock, so an age is exact to the second however slowly the
// test runs. The callers wrap the number in a Date.
double ago(const WorkspaceHarness& harness, double seconds) {
  return harness.now.secondsSinceReferenceDate - seconds;
}

// The key "edit" staged the live stage S; the receipt names it.
Uuid stageWithReceipt(WorkspaceHarness& harness, double stageAge = 0) {
  const auto& document = harness.hold(test::makeDocument());
  // Only the stage is backdated by stageAge; the receipt below is stamped with the present. With
  // 901 the receipt is therefore fresh, and an expired answer can come only from the stage.
  const Uuid id = harness.stage(document, "edit", Date{ago(harness, stageAge)}).id;
  harness.receipt("edit",
                  object({{"stage_id", id.string()}, {"ready", true}, {"committed", false}}),
                  harness.now);
  return id;
}

// The rows may reuse the keys "k" and "edit" because each one is run against a new harness.
const OperationRow operationRows[] = {
    {"a receipt a day old",
     "get_operation",
     [](WorkspaceHarness& harness) {
       // 86,400 seconds is 24 x 60 x 60, exactly one day, and the receipt is still answered: the
       // retention limit is inclusive.
       harness.receipt("k", object({{"status", "done"}}), Date{ago(harness, 86'400)});
       return AutomationValue::Object{{"idempotency_key", "k"}};
     },
     object({{"status", "done"}}),
     nullptr,
     nullptr,
     {}},
    {"a receipt a second older",
     "get_operation",
     [](WorkspaceHarness& harness) {
       // One second past the day, and the key gets the same failure as one that was never used.
       harness.receipt("k", object({{"status", "done"}}), Date{ago(harness, 86'401)});
       return AutomationValue::Object{{"idempotency_key", "k"}};
     },
     std::nullopt,
     "OPERATION_EXPIRED",
     noResult,
     {}},
    {"a live stage's receipt", "get_operation",
     [](WorkspaceHarness& harness) {
       // This row names neither a result nor a code, so the answer is compared with the stored
       // receipt. The check afterwards shows that reading the receipt leaves the stage in place.
       stageWithReceipt(harness);
       return AutomationValue::Object{{"idempotency_key", "edit"}};
     },
     std::nullopt, nullptr, nullptr,
     [](WorkspaceHarness& harness) { EXPECT_EQ(harness.workspace.stages.size(), 1u); }},
    {"a stage older than its lifetime",
     "get_operation",
     [](WorkspaceHarness& harness) {
       // The stored receipt still says ready, but a stage 901 seconds old turns the answer into
       // expired.
       stageWithReceipt(harness, 901);
       return AutomationValue::Object{{"idempotency_key", "edit"}};
     },
     expired,
     nullptr,
     nullptr,
     {}},
    {"a stage gone",
     "get_operation",
     [](WorkspaceHarness& harness) {
       stageWithReceipt(harness);
       // Removes the stage and leaves its receipt, which must read the same as a stage that aged
       // out.
       harness.workspace.stages.clear();
       return AutomationValue::Object{{"idempotency_key", "edit"}};
     },
     expired,
     nullptr,
     nullptr,
     {}},
    {"an interrupted receipt behind an expired one",
     "get_operation",
     [](WorkspaceHarness& harness) {
       // Too old by one second, so this receipt must not hide the interrupted entry under the same
       // key.
       harness.receipt("k", object({{"status", "done"}}), Date{ago(harness, 86'401)});
       // At 86,000 seconds this entry has 400 seconds left of the day, so it is the one that
       // answers.
       harness.workspace.interrupted.insert_or_assign(
           "k", AutomationReceipt{"k", "f", "export_document", Date{ago(harness, 86'000)},
                                  object({{"status", "interrupted"}}), harness.grant});
       return AutomationValue::Object{{"idempotency_key", "k"}};
     },
     object({{"status", "interrupted"}}),
     nullptr,
     nullptr,
     {}},
    {"a pending acquisition",
     "get_operation",
     [](WorkspaceHarness& harness) {
       // The key stands in the pending table alone, with no receipt behind it, and that is enough
       // to report it as preparing.
       harness.workspace.pending.insert("k");
       return AutomationValue::Object{{"idempotency_key", "k"}};
     },
     object({{"status", "preparing"}, {"committed", false}}),
     nullptr,
     nullptr,
     {}},
    {"nothing known",
     "get_operation",
     [](WorkspaceHarness&) {
       return AutomationValue::Object{{"idempotency_key", "k"}};
     },
     std::nullopt,
     "OPERATION_EXPIRED",
     noResult,
     {}},
    {"get_operation without a key",
     "get_operation",
     [](WorkspaceHarness&) { return AutomationValue::Object{}; },
     std::nullopt,
     "INVALID_ARGUMENT",
     "idempotency_key must be a string.",
     {}},
    {"get_operation with an unknown key",
     "get_operation",
     [](WorkspaceHarness&) {
       // The key itself is well formed; the extra parameter alone causes the refusal, and the
       // message names it.
       return AutomationValue::Object{{"idempotency_key", "k"}, {"stage_id", "s"}};
     },
     std::nullopt,
     "INVALID_ARGUMENT",
     "Unknown parameter: stage_id.",
     {}},
    {"get_operation with a key too long",
     "get_operation",
     [](WorkspaceHarness&) {
       // 16,385 is 16 x 1,024 + 1. A key of that length is a string, so it fails with a limit code
       // and not as an invalid argument.
       return AutomationValue::Object{{"idempotency_key", std::string(16'385, 'k')}};
     },
     std::nullopt,
     "LIMIT_EXCEEDED",
     "idempotency_key is too long.",
     {}},
    {"cancel with both",
     "cancel_operation",
     [](WorkspaceHarness&) {
       // A null stage_id still counts as given, so this is refused as naming both.
       return AutomationValue::Object{{"idempotency_key", "k"}, {"stage_id", nullptr}};
     },
     std::nullopt,
     "INVALID_ARGUMENT",
     "Specify stage_id or idempotency_key.",
     {}},
    {"cancel with neither",
     "cancel_operation",
     [](WorkspaceHarness&) { return AutomationValue::Object{}; },
     std::nullopt,
     "INVALID_ARGUMENT",
     "Specify stage_id or idempotency_key.",
     {}},
    {"cancel a committed call", "cancel_operation",
     [](WorkspaceHarness& harness) {
       // Puts a live stage under another key, so the check afterwards can show that cancelling a
       // committed call discards nothing.
       stageWithReceipt(harness);
       // The receipt is within the day. Its own result comes back unchanged, because a committed
       // call can no longer be cancelled.
       harness.receipt("commit", object({{"status", "committed"}, {"committed", true}}),
                       Date{ago(harness, 86'000)});
       return AutomationValue::Object{{"idempotency_key", "commit"}};
     },
     object({{"status", "committed"}, {"committed", true}}), nullptr, nullptr,
     [](WorkspaceHarness& harness) { EXPECT_EQ(harness.workspace.stages.size(), 1u); }},
    {"cancel the key of a live stage", "cancel_operation",
     [](WorkspaceHarness& harness) {
       // Only the key is passed to cancel_operation; the stage that belongs to it must be found
       // and dropped.
       stageWithReceipt(harness);
       return AutomationValue::Object{{"idempotency_key", "edit"}};
     },
     cancelled, nullptr, nullptr,
     [](WorkspaceHarness& harness) {
       EXPECT_TRUE(harness.workspace.stages.empty());
       // The preparing call now reports the discard, in memory only.
       EXPECT_EQ(harness.workspace.getOperation({{"idempotency_key", "edit"}}), cancelled);
     }},
    {"cancel a stage by id", "cancel_operation",
     [](WorkspaceHarness& harness) {
       // The id exists only once the stage has been made, which is why the arguments are built
       // inside the set-up.
       const Uuid id = stageWithReceipt(harness);
       return AutomationValue::Object{{"stage_id", id.string()}};
     },
     cancelled, nullptr, nullptr,
     [](WorkspaceHarness& harness) {
       EXPECT_TRUE(harness.workspace.stages.empty());
       // The cancel named the stage, not the key, yet the receipt that pointed at the stage is
       // rewritten from ready to cancelled.
       EXPECT_EQ(harness.workspace.receipts.at("edit").result, cancelled);
       // Cancelling one operation must not make an unrelated key look known.
       EXPECT_AUTOMATION_FAILURE(harness.workspace.getOperation({{"idempotency_key", "other"}}),
                                 "OPERATION_EXPIRED", noResult);
     }},
    {"cancel a stage that is no UUID",
     "cancel_operation",
     [](WorkspaceHarness& harness) {
       // A live stage is present, so the refusal comes from the id and not from an empty table.
       stageWithReceipt(harness);
       return AutomationValue::Object{{"stage_id", "not-a-stage"}};
     },
     std::nullopt,
     "OPERATION_EXPIRED",
     "This stage is no longer pending.",
     {}},
    {"cancel a stage given as a number",
     "cancel_operation",
     [](WorkspaceHarness&) {
       // A value of the wrong type is answered like a stage that is gone, not as an invalid
       // argument.
       return AutomationValue::Object{{"stage_id", 4}};
     },
     std::nullopt,
     "OPERATION_EXPIRED",
     "This stage is no longer pending.",
     {}},
    {"cancel an unknown key",
     "cancel_operation",
     [](WorkspaceHarness&) {
       // The message speaks of a stage although a key was given; get_operation words the same case
       // differently.
       return AutomationValue::Object{{"idempotency_key", "k"}};
     },
     std::nullopt,
     "OPERATION_EXPIRED",
     "This stage is no longer pending.",
     {}},
};

// Builds a new harness for each row, then runs set-up, call and check in that order. A failed
// ASSERT ends the whole test, so the rows after it do not run; the trace names the row that
// stopped it.
TEST(OperationRecovery, GetAndCancelOperation) {
  for (const OperationRow& row : operationRows) {
    SCOPED_TRACE(row.name);
    WorkspaceHarness harness;
    const AutomationValue::Object arguments = row.setUp(harness);
    const AutomationResponse response = harness.call(row.tool, arguments);
    if (row.code) {
      ASSERT_TRUE(response.error) << response.json();
      EXPECT_EQ(response.error->code, row.code);
      EXPECT_EQ(response.error->message, row.message);
      // The failures in the table share these two flags, so they are checked here and not kept as
      // columns.
      EXPECT_FALSE(response.error->committed);
      EXPECT_FALSE(response.error->retryable);
    } else {
      // Must be an ASSERT, since the result is dereferenced right after.
      ASSERT_FALSE(response.error) << response.json();
      if (row.result) {
        EXPECT_EQ(*response.result, *row.result);
      } else {
        // The receipt's own result, unchanged.
        EXPECT_EQ(*response.result, harness.workspace.receipts.at("edit").result);
      }
      EXPECT_TRUE(response.images.empty());
    }
    // A row that ends in {} holds an empty function, which tests as false.
    if (row.after) row.after(harness);
  }
}

TEST(OperationRecovery, RunningCallsArePreparingAndCanBeCancelled) {
  WorkspaceHarness harness;
  test::HeldTool held;
  harness.workspace.tools.exportDocument = held.handler();
  const auto running =
      harness.start("export_document", AutomationValue::Object{{"idempotency_key", "k"}});
  // Lets the export reach the held tool; only then is "k" a running call that get_operation can
  // report.
  harness.loop.runUntilIdle();
  EXPECT_EQ(
      *harness.call("get_operation", AutomationValue::Object{{"idempotency_key", "k"}}).result,
      object({{"status", "preparing"}, {"committed", false}}));
  const auto cancel =
      harness.call("cancel_operation", AutomationValue::Object{{"idempotency_key", "k"}});
  // committed is null here, not false: the tool has not ended, so its outcome is still open. The
  // caller gets the key back to ask again later.
  EXPECT_EQ(*cancel.result, object({{"status", "cancellation_requested"},
                                    {"committed", nullptr},
                                    {"recover_operation", "k"}}));
  // The token is cancelled as soon as the cancel call has answered, but the export itself ends
  // only when the loop runs again.
  EXPECT_TRUE(held.call(0).token.isCancelled());
  harness.loop.runUntilIdle();
  EXPECT_EQ(test::failureCode(running->value()), "CANCELLED");
}

}  // namespace
}  // namespace quillmark
