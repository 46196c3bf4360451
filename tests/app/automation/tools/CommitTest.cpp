// Committing a stage: the checks before the hold, the journal record saved
// before the document changes, and the receipts that answer afterwards.

#include "EditToolsTestSupport.h"
#include "app/automation/workspace/WorkspaceRecords.h"
#include "app/model/CaptureUndoManager.h"

#include <QFile>

#include <gtest/gtest.h>

#include <stdexcept>

namespace quillmark {
namespace {

using test::addRectangle;
using test::EditHarness;
using test::failureOf;

struct Staged {
  std::shared_ptr<CaptureDocument> model;
  std::string stage;
};

// Holds a document with two rectangles and stages one more, so a commit takes it from 2
// annotations to 3. A failed staging call is only recorded by EXPECT, because gtest's ASSERT
// cannot leave a function that returns a value; a test that depends on the stage has to check it
// itself.
Staged stageOne(EditHarness& harness, bool owned = true, const std::string& key = "S") {
  Staged staged{test::documentWithRectangles(2), {}};
  harness.hold(staged.model, owned);
  const AutomationResponse response = harness.edit(staged.model, key, "[" + addRectangle() + "]");
  EXPECT_FALSE(response.error) << response.json();
  staged.stage = EditHarness::stageOf(response);
  return staged;
}

TEST(Commit, CommitsOneUndoStepAndAnswersItsKeyAndTheStagingKeyAfterwards) {
  EditHarness harness;
  const Staged staged = stageOne(harness);
  AutomationWorkspace::Document& document = harness.document(staged.model);
  // Read before the commit, since the repeated staging call further down must name the version
  // that was current when the stage was made.
  const std::string before = document.version();
  const AutomationResponse committed = harness.commit(staged.stage, "C");
  ASSERT_FALSE(committed.error) << committed.json();
  // Built after the commit, so the revision in it is the one the commit produced. Both later
  // replays must match it, although the document has moved on by then.
  const AutomationValue expected = AutomationValue::Object{
      {"document_id", staged.model->id().string()},
      {"version", document.incarnation.string() + ":" + std::to_string(staged.model->revision())},
      {"operation_id", "C"},
      {"status", "committed"},
      {"committed", true}};
  EXPECT_EQ(*committed.result, expected);
  EXPECT_NE(document.version(), before);
  EXPECT_EQ(staged.model->annotations().size(), 3u);
  EXPECT_EQ(staged.model->undo().undoActionName(), "Assistant Edit");
  // The hold, the stage and the pending entry must all be gone; a hold left behind would make the
  // next commit answer DOCUMENT_BUSY.
  EXPECT_FALSE(staged.model->isAutomationCommitting());
  EXPECT_FALSE(harness.workspace.stages.contains(*Uuid::parse(staged.stage)));
  EXPECT_TRUE(harness.workspace.pending.empty());

  // The document moves on; the key still answers the commit.
  staged.model->addAnnotation(Annotation(Tool::circle, Point{1, 1}, Point{5, 5}));
  const AutomationResponse replay = harness.commit(staged.stage, "C");
  ASSERT_FALSE(replay.error) << replay.json();
  EXPECT_EQ(*replay.result, expected);
  // Repeating the staging call answers the outcome instead of staging again.
  const AutomationResponse restaged =
      harness.edit(staged.model, "S", "[" + addRectangle() + "]", before);
  ASSERT_FALSE(restaged.error) << restaged.json();
  EXPECT_EQ(*restaged.result, expected);
  EXPECT_EQ(harness.workspace.receipts.at("S").grantID, harness.grant);
  EXPECT_EQ(harness.workspace.receipts.at("C").grantID, std::nullopt);

  // The random stage does not exist, yet the complaint is about the key: a used key is compared
  // with its receipt before the stage is looked up. The unused key C2 gets past that and fails on
  // the stage, which the first commit used up.
  const auto other = failureOf(harness.commit(Uuid::random().string(), "C"));
  EXPECT_EQ(other.message, "This key identifies different arguments.");
  const auto twice = failureOf(harness.commit(staged.stage, "C2"));
  EXPECT_EQ(twice.code, "OPERATION_EXPIRED");
}

TEST(Commit, AStageEqualToTheDocumentCommitsWithoutAnUndoAction) {
  EditHarness harness;
  const auto model = test::documentWithRectangles(2);
  harness.hold(model);
  AutomationWorkspace::Stage& stage = harness.stage(harness.document(model), "S", harness.now);
  // The stage was placed straight into the workspace, so its prepared content is filled by hand
  // from the live document.
  stage.prepared.annotations = model->annotations();
  stage.prepared.composition = model->composition();
  stage.prepared.action = "Assistant Edit";
  const std::string version = harness.document(model).version();
  const AutomationResponse committed = harness.commit(stage.id.string(), "C");
  ASSERT_FALSE(committed.error) << committed.json();
  EXPECT_EQ(*(*committed.result)["version"], AutomationValue(version));
  EXPECT_EQ(*(*committed.result)["status"], AutomationValue("committed"));
  EXPECT_FALSE(model->undo().canUndo());
  EXPECT_FALSE(model->isAutomationCommitting());
}

TEST(Commit, RefusesInOrderAndKeepsTheStage) {
  // The values below are positional, so a field inserted here shifts them in the rows. The third
  // row is read-only and busy at once and expects ACCESS_DENIED, which fixes the access check
  // ahead of the busy check.
  const struct Row {
    const char* name;
    bool owned;
    AutomationAccess access;
    bool editNatively;
    bool busy;
    bool held;
    std::string key;
    std::string code;
    std::string message;
  } rows[] = {
      {"an empty key", true, test::fullAccess(), false, false, false, "", "INVALID_ARGUMENT",
       "The idempotency key is empty."},
      {"a native edit after staging", true, test::fullAccess(), true, false, false, "C",
       "REVISION_CONFLICT", "The document changed after staging. Prepare a new edit."},
      {"a user's document with read access only, busy too", false,
       AutomationAccess{true, true, true, false, true, true, true, true}, false, true, false, "C",
       "ACCESS_DENIED",
       "Allow editing existing Quillmark images in Assistant Connections. Read-only access "
       "preserves the native image."},
      {"a busy editor", true, test::fullAccess(), false, true, false, "C", "DOCUMENT_BUSY",
       "Finish the active native interaction before committing."},
      {"another commit's hold", true, test::fullAccess(), false, false, true, "C", "DOCUMENT_BUSY",
       "Finish the active native interaction before committing."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EditHarness harness;
    const Staged staged = stageOne(harness, row.owned);
    ASSERT_FALSE(staged.stage.empty());
    // Set only now, because the staging call above has to succeed before the row's limits apply.
    harness.workspace.access = row.access;
    if (row.editNatively) {
      staged.model->addAnnotation(Annotation(Tool::circle, Point{1, 1}, Point{5, 5}));
    }
    harness.busy = [&row](const CaptureDocument&) { return row.busy; };
    if (row.held) {
      // Takes the hold as another commit would. The call under test must be refused without
      // releasing it, which is why the last check compares with row.held and not with false.
      ASSERT_TRUE(staged.model->beginAutomationCommit(staged.model->revision()));
    }
    // Read after the native edit and the hold, so the comparison below covers the commit call
    // alone.
    const std::int64_t revision = staged.model->revision();
    const AutomationResponse response = harness.commit(staged.stage, row.key);
    EXPECT_EQ(failureOf(response).code, row.code);
    EXPECT_EQ(failureOf(response).message, row.message);
    EXPECT_EQ(staged.model->revision(), revision);
    EXPECT_TRUE(harness.workspace.stages.contains(*Uuid::parse(staged.stage)));
    EXPECT_FALSE(harness.workspace.receipts.contains(row.key));
    EXPECT_EQ(staged.model->isAutomationCommitting(), row.held);
  }
}

class JournalledCommit : public ::testing::Test {
 protected:
  // Members are initialised in the order of their declarations: folder and fault must exist before
  // the journal that uses them, and the journal before the harness. Keep that order when adding
  // members.
  JournalledCommit()
      : folder(test::makeTemporaryFolder("commit") / "AssistantWorkspace"),
        journal(std::make_shared<AutomationJournal>(folder,
                                                    [this](auto boundary) {
                                                      // Looked up at each write, so a test can set, swap
                                                      // or clear fault after the journal is made. Calling
                                                      // an empty std::function would throw
                                                      // std::bad_function_call.
                                                      if (fault) fault(boundary);
                                                    })),
        harness(journal) {}

  // Reads the record back from disk instead of asking the journal. A file that is missing or
  // cannot be opened gives nullopt.
  std::optional<AutomationStoredDocument> record(const CaptureDocument& model) const {
    const auto file = folder / JournalFiles::documentFileName(model.id());
    if (!std::filesystem::exists(file)) return std::nullopt;
    QFile input(QString::fromStdString(file.string()));
    if (!input.open(QIODevice::ReadOnly)) return std::nullopt;
    return decodeRecord<AutomationStoredDocument>(input.readAll());
  }

  std::filesystem::path folder;
  std::function<void(AutomationJournal::WriteBoundary)> fault;
  std::shared_ptr<AutomationJournal> journal;
  EditHarness harness;
};

TEST_F(JournalledCommit, TheRecordCarriesTheCommitAndItsReceiptsBeforeTheDocumentChanges) {
  const Staged staged = stageOne(harness);
  // Starts at 0 so that a hook that never ran fails the check for 2. Had the document changed
  // before the save, this would read 3.
  std::size_t annotationsWhenSaved = 0;
  fault = [&](AutomationJournal::WriteBoundary boundary) {
    if (boundary == AutomationJournal::WriteBoundary::afterRename) {
      annotationsWhenSaved = staged.model->annotations().size();
    }
  };
  const AutomationResponse committed = harness.commit(staged.stage, "C");
  ASSERT_FALSE(committed.error) << committed.json();
  EXPECT_EQ(annotationsWhenSaved, 2u);
  const auto stored = record(*staged.model);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->grantID, harness.grant);
  // The record was written while the document still had its old revision, so it already held the
  // revision and annotations the commit was about to produce.
  EXPECT_EQ(stored->sequence, staged.model->revision());
  EXPECT_EQ(stored->archive.annotations, staged.model->annotations());
  ASSERT_EQ(stored->receipts.size(), 2u);
  EXPECT_EQ(stored->receipts[0].key, "S");
  EXPECT_EQ(stored->receipts[0].result, *committed.result);
  EXPECT_EQ(stored->receipts[1].key, "C");
  EXPECT_EQ(stored->receipts[1].tool, "commit_edit");
}

TEST_F(JournalledCommit, AnUncertainSaveStillCommitsAndReplaysWhileAFailedOneChangesNothing) {
  const Staged staged = stageOne(harness);
  // Failing before the rename means the new record never takes its place, so the hold and the
  // pending entry must go while the stage and the key stay usable.
  fault = [](AutomationJournal::WriteBoundary boundary) {
    if (boundary == AutomationJournal::WriteBoundary::beforeRename) {
      throw std::runtime_error("disk full");
    }
  };
  const AutomationResponse failed = harness.commit(staged.stage, "C");
  ASSERT_TRUE(failed.error);
  EXPECT_EQ(staged.model->annotations().size(), 2u);
  EXPECT_FALSE(staged.model->isAutomationCommitting());
  EXPECT_TRUE(harness.workspace.stages.contains(*Uuid::parse(staged.stage)));
  EXPECT_TRUE(harness.workspace.pending.empty());
  EXPECT_FALSE(harness.workspace.receipts.contains("C"));

  // Failing after the rename leaves the new record in place. The journal then says the edit
  // happened, so the document has to follow, and the error reports only an unconfirmed save. The
  // stage and key are those of the failed call, which left both untouched.
  fault = [](AutomationJournal::WriteBoundary boundary) {
    if (boundary == AutomationJournal::WriteBoundary::afterRename) {
      throw std::runtime_error("no confirmation");
    }
  };
  const AutomationResponse uncertain = harness.commit(staged.stage, "C");
  EXPECT_EQ(failureOf(uncertain).code, "STORAGE_UNCERTAIN");
  EXPECT_EQ(staged.model->annotations().size(), 3u);
  EXPECT_TRUE(harness.workspace.pending.empty());
  fault = nullptr;
  const AutomationResponse replay = harness.commit(staged.stage, "C");
  ASSERT_FALSE(replay.error) << replay.json();
  EXPECT_EQ(*(*replay.result)["status"], AutomationValue("committed"));
  const AutomationResponse operation =
      harness.call("get_operation", AutomationValue::Object{{"idempotency_key", "C"}});
  ASSERT_FALSE(operation.error) << operation.json();
  EXPECT_EQ(*operation.result, *replay.result);
}

}  // namespace
}  // namespace quillmark
