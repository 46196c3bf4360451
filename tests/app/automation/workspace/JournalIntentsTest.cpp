// Intents and operation receipts: the outcome by tool, the shared record key,
// clearing, grants apart, and fingerprints hashed off the main thread.

#include "JournalTestSupport.h"
#include "app/automation/workspace/AutomationWorkspace.h"
#include "app/automation/workspace/PrivateRecord.h"
#include "platform/coding/Sha256.h"
#include "platform/tasks/CancellationError.h"
#include "platform/tasks/CancellationSource.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quillmark {
namespace {

// Each row leaves an intent without clearing it, as an interrupted run would, and recovers it as a
// receipt with a made-up result. The last row shows that tool names are matched by exact case and
// that an unmatched name falls back to the capture outcome.
TEST(JournalIntents, OutcomeByTool) {
  struct Row {
    const char* tool;
    const char* outcome;
  };
  const Row rows[] = {
      {"export_document", "export_may_have_occurred"},
      {"update_preferences", "preferences_may_have_changed"},
      {"perform_native_action", "native_action_may_have_occurred"},
      {"acquire_image", "capture_may_have_occurred"},
      {"Export_Document", "capture_may_have_occurred"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.tool);
    TestLoop loop;
    const auto root = test::makeTemporaryFolder("intent");
    AutomationJournal journal(root);
    const Uuid grant = Uuid::random();
    // No receipt follows and the intent is not cleared, which is what makes recovery list it as
    // interrupted.
    test::awaitTask(loop, journal.recordIntent("key", std::string(64, 'b'), row.tool, grant));
    const auto recovery = test::awaitTask(loop, journal.recover(grant, Date{0}));
    ASSERT_EQ(recovery.interrupted.size(), 1u);
    const AutomationReceipt& intent = recovery.interrupted.front();
    EXPECT_EQ(intent.key, "key");
    EXPECT_EQ(intent.tool, row.tool);
    EXPECT_EQ(intent.grantID, grant);
    // The whole object is compared, so an added field would fail too. A null committed says that
    // it is unknown whether the action took effect, and for that reason retry_safe is false.
    EXPECT_EQ(intent.result, AutomationValue(AutomationValue::Object{
                                 {"status", "interrupted"},
                                 {"committed", nullptr},
                                 {"outcome", row.outcome},
                                 {"retry_safe", false},
                             }));
  }
}

TEST(JournalIntents, IntentAndReceiptShareOneKey) {
  TestLoop loop;
  const auto root = test::makeTemporaryFolder("intent");
  AutomationJournal journal(root);
  const Uuid grant = Uuid::random();
  // One key names both files; only the suffix tells the intent from the receipt. Both can be
  // present at once, so a receipt can be written before its intent is cleared.
  const std::string recordKey = JournalFiles::recordKey(grant, "k");

  // Clearing an intent that is not there changes nothing.
  test::awaitTask(loop, journal.prepareRoot());
  // The caller need not know whether an intent was ever written: a missing file is no failure, and
  // none is created.
  test::awaitTask(loop, journal.clearIntent("k", grant));
  EXPECT_TRUE(test::folderNames(root).empty());

  test::awaitTask(loop, journal.recordIntent("k", std::string(64, 'b'), "export_document", grant));
  const AutomationReceipt receipt{"k",
                                  std::string(64, 'b'),
                                  "export_document",
                                  Date{5},
                                  AutomationValue::Object{{"path", "/tmp/x.png"}},
                                  grant};
  test::awaitTask(loop, journal.recordOperation(receipt));
  EXPECT_EQ(test::folderNames(root),
            (std::set<std::string>{recordKey + ".intent.json", recordKey + ".operation.json"}));
  // Removes the intent file alone. The receipt under the same key stays and is what recovery then
  // returns, five seconds old by the dates given.
  test::awaitTask(loop, journal.clearIntent("k", grant));
  EXPECT_EQ(test::folderNames(root), std::set<std::string>{recordKey + ".operation.json"});
  const auto recovery = test::awaitTask(loop, journal.recover(grant, Date{10}));
  ASSERT_EQ(recovery.operations.size(), 1u);
  EXPECT_EQ(recovery.operations.front(), receipt);
}

TEST(JournalIntents, RecordKeysKeepGrantsApart) {
  const Uuid first = Uuid::random();
  const Uuid second = Uuid::random();
  EXPECT_NE(JournalFiles::recordKey(first, "k"), JournalFiles::recordKey(second, "k"));
  // Without a grant the key is hashed alone; with one, the grant's text goes directly in front of
  // it. A change to either form would leave records already on disk under names that are no longer
  // looked up.
  EXPECT_EQ(JournalFiles::recordKey(std::nullopt, "k"), sha256Hex("k").toStdString());
  EXPECT_EQ(JournalFiles::recordKey(first, "k"),
            sha256Hex(QByteArray::fromStdString(first.string() + "k")).toStdString());

  // A receipt under grant A never answers under grant B.
  TestLoop loop;
  const auto root = test::makeTemporaryFolder("intent");
  AutomationJournal journal(root);
  test::awaitTask(
      loop, journal.recordOperation(AutomationReceipt{"k", std::string(64, 'b'), "export_document",
                                                      Date{5}, AutomationValue::Object{}, first}));
  EXPECT_EQ(test::awaitTask(loop, journal.recover(first, Date{5})).operations.size(), 1u);
  EXPECT_TRUE(test::awaitTask(loop, journal.recover(second, Date{5})).operations.empty());
}

// NaN has no JSON form, so the receipt cannot be encoded. The failure must reach the caller and
// leave neither a record nor a temporary behind.
TEST(JournalIntents, AnUnwritableResultLeavesNoFile) {
  TestLoop loop;
  const auto root = test::makeTemporaryFolder("intent");
  AutomationJournal journal(root);
  test::awaitTask(loop, journal.prepareRoot());
  const AutomationReceipt receipt{
      "k",         "f", "export_document", Date{5}, AutomationValue::Object{{"n", std::nan("")}},
      std::nullopt};
  EXPECT_ANY_THROW(test::awaitTask(loop, journal.recordOperation(receipt)));
  EXPECT_TRUE(test::folderNames(root).empty());
}

TEST(Fingerprints, MatchTheRequestFingerprint) {
  TestLoop loop;
  // Keys out of alphabetical order and a slash in a value, where two ways of encoding the same
  // arguments could come apart.
  const AutomationValue arguments = AutomationValue::Object{{"b", 1}, {"a", "x/y"}};
  EXPECT_EQ(test::awaitTask(loop, backgroundFingerprint("edit_document", arguments, {})),
            requestFingerprint("edit_document", arguments));
  CaptureHistory::Action action;
  action.name = "Assistant Edit";
  // A history action is hashed as a request to a tool called "history" with the encoded action as
  // its arguments.
  EXPECT_EQ(test::awaitTask(loop, historyActionFingerprint(action, {})),
            requestFingerprint("history", AutomationValue::encode(action.encode())));
}

TEST(Fingerprints, ACancelledWaitEndsAtOnceAndCancelsTheHashing) {
  TestLoop loop;
  // Arguments large enough that hashing is still under way when cancelled.
  AutomationValue::Array items(200'000, AutomationValue("0123456789abcdef"));
  // 200,000 strings of 16 characters, about 3.2 million characters to encode and hash.
  const AutomationValue arguments = AutomationValue::Object{{"items", std::move(items)}};
  const CancellationSource request;
  std::exception_ptr error;
  bool done = false;
  // The coroutine reaches its captures through this lambda object, so the lambda and the locals it
  // refers to must outlive each task started from it. The catch keeps the error for the test and
  // lets done be set either way.
  auto wait = [&]() -> Task<> {
    try {
      co_await backgroundFingerprint("edit_document", arguments, request.token());
    } catch (...) {
      error = std::current_exception();
    }
    done = true;
  };
  startTask(wait);
  loop.step();  // the wait has started the hashing and suspended
  // Still false, so the cancel below meets a wait that is really suspended and not one that has
  // already finished.
  EXPECT_FALSE(done);
  request.cancel();
  // One step resumes the wait, without waiting for the hashing to finish.
  while (!done && loop.step()) {
  }
  ASSERT_TRUE(done);
  EXPECT_TRUE(isCancellation(error));
  // Lets whatever is left on the loop finish before the same locals are used for a second run.
  loop.runUntilIdle();

  // Already cancelled: no hashing at all.
  error = nullptr;
  // Both results are reset, as the cancellation left from the first run would otherwise satisfy
  // the last check. The token is the same one and stays cancelled, so this run starts out
  // cancelled.
  done = false;
  startTask(wait);
  loop.runUntilIdle();
  EXPECT_TRUE(isCancellation(error));
}

}  // namespace
}  // namespace quillmark
