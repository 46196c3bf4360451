// The document history listing and the navigation that takes exactly the
// step it listed.

#include "EditToolsTestSupport.h"
#include "app/automation/native/AutomationNative.h"
#include "tests/app/automation/workspace/NativeBridgeSupport.h"
#include "app/automation/tools/HistoryNavigation.h"
#include "app/automation/workspace/DocumentHistory.h"
#include "app/automation/workspace/WorkspaceRecords.h"
#include "app/model/CaptureUndoManager.h"
#include "platform/tasks/MainThread.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace quillmark {
namespace {

using test::addRectangle;
using test::EditHarness;
using test::failureOf;

// Dereferences object() unchecked, so pass only a value known to be an object. A set is returned
// so that the order of members plays no part in a comparison.
std::set<std::string> keysOf(const AutomationValue& value) {
  std::set<std::string> keys;
  for (const auto& [key, member] : *value.object()) keys.insert(key);
  return keys;
}

// Gives an empty string when the entry is absent or has no action_id, as with a null entry. Two
// missing entries therefore compare equal, so check that an id is nonempty before comparing it
// with another.
std::string idOf(const AutomationValue& listing, const char* entry) {
  const AutomationValue* found = listing[entry];
  if (!found || !(*found)["action_id"]) return {};
  return *(*found)["action_id"]->string();
}

// Holds one document in a workspace with a native bridge. The members declared at the bottom are
// initialized before the constructor body runs, which is why the body can already use native and
// model.
class History : public ::testing::Test {
 protected:
  History() : History(nullptr) {}
  explicit History(std::shared_ptr<AutomationJournal> journal) : harness(std::move(journal)) {
    harness.workspace.native = native;
    // Reading the preferences calls this hook. A fixed answer keeps two listings alike unless a
    // test changes something itself.
    native->loginStatus = [] { return LoginItemStatus::notRegistered; };
    harness.hold(model);
  }

  AutomationResponse history() {
    return harness.call("get_document_history",
                        AutomationValue::Object{{"document_id", model->id().string()}});
  }
  // Commits one assistant edit, a retained action that is document-only.
  void commitEdit(const std::string& key) {
    // Staging and committing are two requests, so each needs its own idempotency key: "a" stages
    // and "a-commit" commits. A failed ASSERT here leaves only this helper, not the test that
    // called it.
    const AutomationResponse staged = harness.edit(model, key, "[" + addRectangle() + "]");
    ASSERT_FALSE(staged.error) << staged.json();
    ASSERT_FALSE(harness.commit(EditHarness::stageOf(staged), key + "-commit").error);
  }
  // The version is read when the arguments are built, not when they are sent. An object kept
  // across a change of the document therefore carries an old expected_version, which the replay
  // test depends on.
  AutomationValue::Object navigation(const std::string& key, const std::string& direction,
                                     const std::string& actionID) {
    return AutomationValue::Object{{"document_id", model->id().string()},
                                   {"expected_version", harness.document(model).version()},
                                   {"idempotency_key", key},
                                   {"direction", direction},
                                   {"action_id", actionID}};
  }
  // Takes the arguments by value, so a test can keep its own object and send exactly the same
  // request again.
  AutomationResponse navigate(AutomationValue::Object arguments) {
    return harness.call("navigate_history", AutomationValue(std::move(arguments)));
  }

  EditHarness harness;
  test::NativeBridge bridge;
  // Copied from the bridge, so it has to be declared after it.
  std::shared_ptr<AutomationNative> native = bridge.native;
  // Starts with one rectangle, the base of the counts below: one committed edit makes 2
  // annotations, undoing it 1, redoing it 2. The shared pointer also keeps the model alive when a
  // test drops the document from the workspace.
  std::shared_ptr<CaptureDocument> model = test::documentWithRectangles(1);
};

// An empty history is listed as null members, not as absent ones. Absence has a separate meaning:
// the caller has no preferences grant or there is no native bridge.
TEST_F(History, ListsNullsForANewDocumentWithTheNativeKeysOnlyUnderThePreferencesGrant) {
  const AutomationResponse full = history();
  ASSERT_FALSE(full.error) << full.json();
  EXPECT_EQ(keysOf(*full.result),
            (std::set<std::string>{"document_id", "version", "undo", "redo", "preferences_version",
                                   "native_undo", "native_redo"}));
  for (const char* entry : {"undo", "redo", "native_undo", "native_redo"}) {
    EXPECT_EQ(*(*full.result)[entry], AutomationValue()) << entry;
  }
  EXPECT_EQ(*(*full.result)["version"], AutomationValue(harness.document(model).version()));

  // Losing the grant takes away three keys, the two native steps and preferences_version, which
  // leaves four of the seven.
  harness.workspace.access.preferences = false;
  const AutomationResponse plain = history();
  ASSERT_FALSE(plain.error) << plain.json();
  EXPECT_EQ(keysOf(*plain.result),
            (std::set<std::string>{"document_id", "version", "undo", "redo"}));
  harness.workspace.access.preferences = true;
  // The grant is back here, so the four keys that remain are due to the missing bridge alone.
  harness.workspace.native = nullptr;
  EXPECT_EQ(keysOf(*history().result).size(), 4u);
}

// The document's own action ids must not depend on the preferences, while the native ids must,
// because a native step may change saved defaults.
TEST_F(History, IdsStayWhileNothingChangesAndPreferencesMoveOnlyTheNativeOnes) {
  commitEdit("a");
  commitEdit("b");
  // Two commits and one undo leave "a" to undo and "b" to redo, so all four entries have an action
  // to identify.
  ASSERT_TRUE(model->undo().undo());
  const AutomationValue first = *history().result;
  const AutomationValue second = *history().result;
  EXPECT_EQ(first, second);
  // The length check also proves that each id exists. Without it the equalities below could pass
  // on two empty strings.
  for (const char* entry : {"undo", "redo", "native_undo", "native_redo"}) {
    EXPECT_EQ(idOf(first, entry).size(), 64u) << entry;
  }
  EXPECT_EQ(*(*first["redo"])["title"], AutomationValue("Assistant Edit"));

  // Flips the current value instead of setting a fixed one, so it is a change whatever the default
  // is.
  native->settings.setCopyClosesEditor(!native->settings.copyClosesEditor());
  const AutomationValue changed = *history().result;
  EXPECT_NE(*changed["preferences_version"], *first["preferences_version"]);
  EXPECT_EQ(idOf(changed, "undo"), idOf(first, "undo"));
  EXPECT_EQ(idOf(changed, "redo"), idOf(first, "redo"));
  EXPECT_NE(idOf(changed, "native_undo"), idOf(first, "native_undo"));
  EXPECT_NE(idOf(changed, "native_redo"), idOf(first, "native_redo"));
}

// The listing computes its ids in two stages, and an edit can land in either. The two different
// messages show which stage noticed it.
TEST_F(History, AnEditDuringEitherComputationIsAConflict) {
  // Puts a step on the native history first, so that there is a native action to read.
  model->addAnnotation(Annotation(Tool::circle, Point{1, 1}, Point{5, 5}));
  // During the native ids: the preferences are read just before them.
  native->loginStatus = [this] {
    // Edits from inside the preferences read, which moves the document on in the middle of the
    // request.
    model->addAnnotation(Annotation(Tool::circle, Point{2, 2}, Point{5, 5}));
    return LoginItemStatus::notRegistered;
  };
  const auto during = failureOf(history());
  EXPECT_EQ(during.code, "REVISION_CONFLICT");
  EXPECT_EQ(during.message, "History changed while reading native actions.");

  // During the retained ids, which the request awaits first.
  native->loginStatus = [] { return LoginItemStatus::notRegistered; };
  // The listing runs to its first wait within the step that enters it.
  bool entered = false;
  // Wraps the real tool only to learn when it is entered. The flag is set just before the listing
  // runs, so the loop below can stop while the request waits on its first computation.
  harness.workspace.tools.getDocumentHistory =
      [&entered](AutomationWorkspace& workspace, AutomationValue::Object arguments, Uuid grant,
                 CancellationToken token) -> Task<AutomationToolResult> {
    entered = true;
    co_return co_await getDocumentHistory(workspace, std::move(arguments), grant, token);
  };
  auto answer = harness.start("get_document_history",
                              AutomationValue::Object{{"document_id", model->id().string()}});
  // Ends either on entry or when the loop has no more work, and the assertion after it tells the
  // two apart. Running until idle instead would finish the request before the edit could be made.
  while (!entered && harness.loop.step()) {
  }
  ASSERT_TRUE(entered);
  model->addAnnotation(Annotation(Tool::circle, Point{3, 3}, Point{5, 5}));
  harness.loop.runUntilIdle();
  ASSERT_TRUE(answer->has_value());
  EXPECT_EQ(failureOf(**answer).message, "The document changed while reading history.");
}

// Whether a step exists must not be judged by its title: an unnamed step is still an object with
// an empty title, not null.
TEST_F(History, AnEmptyActionNameStillListsANativeStep) {
  model->undo().registerUndo([] {});
  model->undo().setActionName("");
  const AutomationResponse listed = history();
  ASSERT_FALSE(listed.error) << listed.json();
  ASSERT_TRUE((*listed.result)["native_undo"]->object());
  EXPECT_EQ(*(*(*listed.result)["native_undo"])["title"], AutomationValue(""));
}

// Follows one action through undo and redo, then sends the first request again to show that its
// key answers from the receipt and steps nothing.
TEST_F(History, NavigationUndoesAndRedoesTheListedActionAndReplaysItsKey) {
  commitEdit("a");
  const std::string undoID = idOf(*history().result, "undo");
  const std::string before = harness.document(model).version();
  const AutomationValue::Object undo = navigation("U", "undo", undoID);
  const AutomationResponse undone = navigate(undo);
  ASSERT_FALSE(undone.error) << undone.json();
  EXPECT_EQ(*(*undone.result)["status"], AutomationValue("undone"));
  EXPECT_EQ(*(*undone.result)["committed"], AutomationValue(true));
  EXPECT_EQ(*(*undone.result)["version"], AutomationValue(harness.document(model).version()));
  // Undoing gives the document a new version, so a caller must take the version from the answer
  // before its next request.
  EXPECT_NE(harness.document(model).version(), before);
  EXPECT_EQ(model->annotations().size(), 1u);

  // The redo id is read from a new listing, as the action has moved to the other side of the
  // history.
  const std::string redoID = idOf(*history().result, "redo");
  const AutomationResponse redone = navigate(navigation("R", "redo", redoID));
  ASSERT_FALSE(redone.error) << redone.json();
  EXPECT_EQ(*(*redone.result)["status"], AutomationValue("redone"));
  EXPECT_EQ(model->annotations().size(), 2u);

  // The first request's key answers its first result, after the document moved.
  const AutomationResponse replay = navigate(undo);
  // The request still carries the version from before the undo and yet succeeds, so the key is
  // looked up before the version is checked. The count stays at 2, where a second undo would have
  // made it 1.
  ASSERT_FALSE(replay.error) << replay.json();
  EXPECT_EQ(*replay.result, *undone.result);
  EXPECT_EQ(model->annotations().size(), 2u);
  // The same key with another direction is refused, neither replayed nor run.
  AutomationValue::Object changed = undo;
  changed["direction"] = "redo";
  EXPECT_EQ(failureOf(navigate(changed)).message, "This key identifies different arguments.");
}

// Each row changes one member of an otherwise valid undo request, and the message shows which
// check caught it. After the rows come refusals that depend on the state of the document or the
// workspace.
TEST_F(History, NavigationRefusesInOrder) {
  commitEdit("a");
  const std::string undoID = idOf(*history().result, "undo");
  const std::string staleID = undoID;
  const struct Row {
    const char* name;
    // Alters the valid arguments in place, so a row states only what differs.
    std::function<void(AutomationValue::Object&)> change;
    std::string code;
    std::string message;
  } rows[] = {
      {"a direction in other case", [](auto& a) { a["direction"] = "Undo"; }, "INVALID_ARGUMENT",
       "Specify undo or redo and a nonempty idempotency key."},
      {"an empty key", [](auto& a) { a["idempotency_key"] = ""; }, "INVALID_ARGUMENT",
       "Specify undo or redo and a nonempty idempotency key."},
      {"an unknown key", [](auto& a) { a["steps"] = 1.0; }, "INVALID_ARGUMENT",
       "Unknown parameter: steps."},
      {"a stale version", [](auto& a) { a["expected_version"] = "x:0"; }, "REVISION_CONFLICT",
       "Read the document and its history again before undo/redo."},
      {"nothing to redo", [](auto& a) { a["direction"] = "redo"; }, "HISTORY_CONFLICT",
       "This exact action is no longer at the top of native history."},
      {"a missing action id, checked last", [](auto& a) { a.erase("action_id"); },
       "INVALID_ARGUMENT", "action_id must be a string."},
      {"another action id", [](auto& a) { a["action_id"] = std::string(64, '0'); },
       "HISTORY_CONFLICT", "The requested history action changed before it could run."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The row's name is also its idempotency key. A shared key could make a later row fail for its
    // key and not for the change under test.
    AutomationValue::Object arguments = navigation(row.name, "undo", undoID);
    row.change(arguments);
    const auto failure = failureOf(navigate(arguments));
    EXPECT_EQ(failure.code, row.code);
    EXPECT_EQ(failure.message, row.message);
  }
  // The original rectangle and the committed one are both still there, so no refused row took a
  // step.
  EXPECT_EQ(model->annotations().size(), 2u);

  // The arguments are valid here. Only the hook that reports the document as busy causes the
  // refusal.
  harness.busy = [](const CaptureDocument&) { return true; };
  const AutomationResponse busy = navigate(navigation("busy", "undo", undoID));
  EXPECT_EQ(failureOf(busy).message, "Finish the native interaction before undo/redo.");
  harness.busy = [](const CaptureDocument&) { return false; };

  // A native edit on top: it may change saved defaults, and the id is of an
  // older listing.
  model->addAnnotation(Annotation(Tool::circle, Point{1, 1}, Point{5, 5}));
  // The id is out of date here as well, but the answer concerns the grant, so access is checked
  // before the id. With the grant restored, the same id fails on the comparison.
  harness.workspace.access.preferences = false;
  EXPECT_EQ(failureOf(navigate(navigation("denied", "undo", undoID))).message,
            "This native history action may change saved defaults; preference access is "
            "required.");
  harness.workspace.access.preferences = true;
  EXPECT_EQ(failureOf(navigate(navigation("old", "undo", staleID))).message,
            "The requested history action changed before it could run.");
  // A native-only step (as a page change is) that the retained history lacks.
  model->undo().registerUndo([] {});
  model->undo().setActionName("Change PDF Page");
  // Taken after the native step is registered, so the checks below cover the refusal alone: the
  // revision is unchanged, the step can still be undone, and the committing flag is not left set.
  const std::int64_t revision = model->revision();
  EXPECT_EQ(failureOf(navigate(navigation("page", "undo", undoID))).code, "HISTORY_CONFLICT");
  EXPECT_EQ(model->revision(), revision);
  EXPECT_TRUE(model->undo().canUndo());
  EXPECT_FALSE(model->isAutomationCommitting());
}

// The request must look the document up again after waiting, since it can be released in the
// meantime.
TEST_F(History, ADocumentReleasedWhileTheActionIdIsComputedIsNotStepped) {
  commitEdit("a");
  const AutomationValue::Object undo = navigation("U", "undo", idOf(*history().result, "undo"));
  bool entered = false;
  // Marks the entry into the real tool, so that the test can stop the loop there and count steps
  // from a known point.
  harness.workspace.tools.navigateHistory =
      [&entered](AutomationWorkspace& workspace, AutomationValue::Object arguments, Uuid grant,
                 CancellationToken token) -> Task<AutomationToolResult> {
    entered = true;
    co_return co_await navigateHistory(workspace, std::move(arguments), grant, token);
  };
  auto answer = harness.start("navigate_history", AutomationValue(undo));
  while (!entered && harness.loop.step()) {
  }
  // One more step takes the request past its fingerprint to the action id.
  ASSERT_TRUE(harness.loop.step());
  // Only the workspace lets go of the document. The fixture still owns the model and can check
  // that both annotations remain.
  harness.workspace.documents.erase(model->id());
  harness.loop.runUntilIdle();
  ASSERT_TRUE(answer->has_value());
  EXPECT_EQ(failureOf(**answer).message,
            "The requested history action changed before it could run.");
  EXPECT_EQ(model->annotations().size(), 2u);
  EXPECT_FALSE(model->isAutomationCommitting());
}

// Made before the history fixture, which takes the journal.
struct FaultyJournal {
  std::filesystem::path folder = test::makeTemporaryFolder("history") / "AssistantWorkspace";
  // Looked up at each write boundary, so a test can set, replace or clear it after the journal is
  // made. While empty, writes go through.
  std::function<void(AutomationJournal::WriteBoundary)> fault;
  std::shared_ptr<AutomationJournal> journal =
      std::make_shared<AutomationJournal>(folder, [this](auto boundary) {
        if (fault) fault(boundary);
      });
};

// Bases are constructed in the order listed. With the two swapped, History would be given a
// journal pointer that is not yet constructed.
class JournalledHistory : protected FaultyJournal, public History {
 protected:
  JournalledHistory() : History(journal) {}
};

// Once taken, a step is not rolled back when its record runs into trouble. The two halves differ
// in whether a receipt remains for a replay.
TEST_F(JournalledHistory, AnUncertainSaveStillStepsAndARevokedGrantKeepsNoReceipt) {
  commitEdit("a");
  fault = [](AutomationJournal::WriteBoundary boundary) {
    // By this point the file is already in place and only the confirmation fails, so the outcome
    // is reported as uncertain and not as a failed save.
    if (boundary == AutomationJournal::WriteBoundary::afterRename) {
      throw std::runtime_error("no confirmation");
    }
  };
  const AutomationValue::Object undo = navigation("U", "undo", idOf(*history().result, "undo"));
  EXPECT_EQ(failureOf(navigate(undo)).code, "STORAGE_UNCERTAIN");
  // The request answered with an error, yet the undo took effect. A caller should repeat the same
  // key to learn the result, not ask for another undo.
  EXPECT_EQ(model->annotations().size(), 1u);
  fault = nullptr;
  const AutomationResponse replay = navigate(undo);
  ASSERT_FALSE(replay.error) << replay.json();
  EXPECT_EQ(*(*replay.result)["status"], AutomationValue("undone"));

  // The grant changes while the record is written: the step stands, unanswered.
  const AutomationValue::Object redo = navigation("R", "redo", idOf(*history().result, "redo"));
  // Replaces the grant's generation just before the record is put in place. It goes through
  // runOnMainThread because this hook runs wherever the journal writes.
  fault = [this](AutomationJournal::WriteBoundary boundary) {
    if (boundary == AutomationJournal::WriteBoundary::beforeRename) {
      runOnMainThread([this] { harness.workspace.generation = Uuid::random(); });
    }
  };
  auto answer = harness.start("navigate_history", AutomationValue(redo));
  harness.loop.runUntilIdle();
  EXPECT_EQ(model->annotations().size(), 2u);
  // Without a receipt, the redo's result is not kept for a caller whose grant has changed.
  EXPECT_FALSE(harness.workspace.receipts.contains("R"));
}

}  // namespace
}  // namespace quillmark
