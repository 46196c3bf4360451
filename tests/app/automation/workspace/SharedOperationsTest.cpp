/*
 * Seeds stages and receipts at chosen ages against the harness's own clock, then checks which ones
 * the workspace still honours and which it drops. It also covers discarding one document's stages,
 * returning a source storage reservation after the grant has changed, and waiting for markup
 * layout. Asynchronous work runs on a test loop: awaitTask drives one task to its result, while
 * runUntilIdle lets started or scheduled work finish before its effects are read.
 */
#include "WorkspaceTestSupport.h"
#include "app/automation/workspace/AutomationJournal.h"
#include "platform/tasks/CancellationSource.h"

#include <gtest/gtest.h>

#include <limits>

namespace quillmark {
namespace {

using test::WorkspaceHarness;

TEST(SharedOperations, StageLifetimeIncludesItsLastSecond) {
  WorkspaceHarness harness;
  auto& document = harness.hold(test::makeDocument());
  struct Case {
    double age;
    bool live;
  };
  // The limit is 900 seconds and inclusive: an age of exactly 900 is live and 900.001 is not, so
  // changing a <= to a < would fail the second row.
  for (const Case& c : {Case{0, true}, Case{900, true}, Case{900.001, false}, Case{5000, false}}) {
    const auto& stage =
        harness.stage(document, "k", Date{harness.now.secondsSinceReferenceDate - c.age});
    EXPECT_EQ(harness.workspace.stageIsLive(stage), c.live) << c.age;
    // Looking a stage up by id must agree with stageIsLive, so the same age is put through both.
    const AutomationValue::Object arguments{{"stage_id", stage.id.string()}};
    if (c.live) {
      EXPECT_EQ(harness.workspace.stageFor(arguments).id, stage.id);
    } else {
      EXPECT_AUTOMATION_FAILURE(harness.workspace.stageFor(arguments), "OPERATION_EXPIRED",
                                "This stage expired or was discarded. Inspect the document and "
                                "prepare a new edit.");
    }
  }
}

TEST(SharedOperations, DocumentReceiptsNameTheDocumentAsAStringAndAreYoungEnough) {
  WorkspaceHarness harness;
  const Uuid document = Uuid::random();
  const std::string id = document.string();
  const double now = harness.now.secondsSinceReferenceDate;
  // Insertion order is newest, oldest, middle and alphabetical order is middle, newest, oldest, so
  // the expected oldest-first list can come only from sorting by date.
  harness.receipt("newest", AutomationValue::Object{{"document_id", id}}, Date{now - 10});
  // Exactly 86,400 seconds old still counts; the "expired" receipt is half a second older and does
  // not.
  harness.receipt("oldest", AutomationValue::Object{{"document_id", id}}, Date{now - 86'400});
  harness.receipt("middle", AutomationValue::Object{{"document_id", id}, {"x", 1}}, Date{now - 50});
  harness.receipt("expired", AutomationValue::Object{{"document_id", id}}, Date{now - 86'400.5});
  // The match is textual, so the same UUID written in lower case is left out.
  harness.receipt(
      "lowercase",
      AutomationValue::Object{{"document_id", QString::fromStdString(id).toLower().toStdString()}},
      Date{now});
  // A document_id that is a number, a result without one, and a result that is a bare string are
  // passed over without an error.
  harness.receipt("number", AutomationValue::Object{{"document_id", 5}}, Date{now});
  harness.receipt("missing", AutomationValue::Object{{"status", "done"}}, Date{now});
  harness.receipt("not an object", AutomationValue(id), Date{now});
  harness.receipt("other", AutomationValue::Object{{"document_id", Uuid::random().string()}},
                  Date{now});

  std::vector<std::string> keys;
  for (const AutomationReceipt& receipt : harness.workspace.documentReceipts(document)) {
    keys.push_back(receipt.key);
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"oldest", "middle", "newest"}));
  // Still held: only the document's list leaves the expired one out.
  EXPECT_TRUE(harness.workspace.receipts.contains("expired"));
}

TEST(SharedOperations, ReleasingADocumentDiscardsOnlyItsStages) {
  WorkspaceHarness harness;
  auto& released = harness.hold(test::makeDocument());
  auto& kept = harness.hold(test::makeDocument(Qt::blue));
  harness.stage(released, "a", harness.now);
  harness.stage(released, "b", harness.now);
  // Copies the id out instead of keeping the reference, so the check below does not rely on an
  // entry staying in place while others are erased.
  const Uuid keptStage = harness.stage(kept, "c", harness.now).id;

  harness.workspace.discardStages(released.model->id());
  ASSERT_EQ(harness.workspace.stages.size(), 1u);
  EXPECT_TRUE(harness.workspace.stages.contains(keptStage));
}

TEST(SharedOperations, AReservationIsReturnedAfterTheGrantWasLost) {
  const auto journal =
      std::make_shared<AutomationJournal>(test::makeTemporaryFolder("shared") / "Workspace");
  WorkspaceHarness harness(journal);
  const Uuid reservation = Uuid::random();
  // Storing the image under the reservation gives the journal something to release; the returned
  // hash is what the record below names.
  const std::string hash = test::awaitTask(
      harness.loop, journal->storeSource(test::solidImage(4, 4, Qt::green), reservation));

  harness.workspace.configure(harness.workspace.access, Uuid::random());
  harness.workspace.configure(AutomationAccess{}, std::nullopt);
  // The release is only scheduled here. The loop has to go idle before the save, or the
  // reservation could still be found.
  harness.workspace.releaseSourceReservationLater(reservation);
  harness.loop.runUntilIdle();

  // A save under the returned reservation no longer finds it.
  AutomationStoredDocument record = test::storedDocument(hash);
  EXPECT_AUTOMATION_FAILURE(
      test::awaitTask(harness.loop, journal->saveDocument(record, reservation)), "STORAGE_FAILED",
      "The source storage reservation is unavailable.");
}

// Builds count regions side by side, each 0.01 wide. With 64 of them the last starts at 0.63 and
// ends at 0.64, so all stay within the unit range.
AutomationValue::Array regions(int count) {
  AutomationValue::Array list;
  for (int index = 0; index < count; ++index) {
    list.push_back(
        AutomationValue::Object{{"rect", AutomationValue::Array{0.01 * index, 0.1, 0.01, 0.01}}});
  }
  return list;
}

TEST(SharedOperations, LayoutWaitEndsWithItsRequestAndPassesFailuresOn) {
  TestLoop loop;
  const CaptureSnapshot snapshot = test::makeDocument()->snapshot();

  // Laid out: one box a region, then the presentation's composition.
  const AutomationValue::Array laid =
      test::awaitTask(loop, awaitMarkupLayout(regions(2), "boxes", true, snapshot, {}));
  EXPECT_EQ(laid.size(), 3u);

  EXPECT_AUTOMATION_FAILURE(
      test::awaitTask(loop, awaitMarkupLayout(regions(1), "glitter", false, snapshot, {})),
      "UNSUPPORTED_STYLE", "Unknown markup treatment.");

  CancellationSource request;
  bool cancelled = false;
  bool finished = false;
  // The lambda writes to locals by reference, so the loop must be drained before the test returns.
  startTask([&]() -> Task<> {
    try {
      co_await awaitMarkupLayout(regions(64), "boxes", true, snapshot, request.token());
    } catch (const CancellationError&) {
      cancelled = true;
    }
    // Set on both paths, which tells a wait that never ended (finished is false) from one that
    // ended without a cancellation.
    finished = true;
  });
  request.cancel();
  loop.runUntilIdle();
  EXPECT_TRUE(finished);
  EXPECT_TRUE(cancelled);
}

}  // namespace
}  // namespace quillmark
