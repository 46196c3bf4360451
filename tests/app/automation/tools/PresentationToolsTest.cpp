/*
 * Checks how documents are presented and released, with the native side replaced by lambdas that
 * read and write the fixture's fields. A test sets those fields, sends a call through the harness
 * and compares the answer with what the lambdas recorded. When the native side reports a conflict
 * for an owned document, the tool makes or reuses a recovered copy and presents that instead.
 * Waiting runs on the harness's loop clock, which the tests advance by hand. Tests that need a
 * journal call connect() again with one, and then storeRecord(), before they touch the document.
 */
#include "ToolsTestSupport.h"
#include "app/automation/tools/PresentationTools.h"
#include "app/automation/workspace/AutomationJournal.h"
#include "app/model/CaptureDocument.h"
#include "platform/coding/DateCoding.h"

#include <gtest/gtest.h>

#include <deque>

namespace quillmark {
namespace {

using test::ToolsHarness;

// A native side whose editors are simulated: which documents it shows, which
// ids it holds other work under, and a window that settles after a number of
// reads (never, when negative).
class Presentation : public ::testing::Test {
 protected:
  std::unique_ptr<ToolsHarness> harness;
  // Lives outside the harness, so its identifier stays the same when connect() builds a new
  // workspace and holds it again.
  std::shared_ptr<CaptureDocument> model = test::makeDocument(Qt::blue);
  // The hook below refuses these identifiers. A recovered copy has a new identifier and therefore
  // gets through.
  std::set<Uuid> conflicting;
  // A log of successful presentations only; a refused one throws before it is added.
  std::vector<Uuid> presented;
  std::set<Uuid> onScreen;
  AutomationValue::Object view{{"window_transitioning", false},
                               {"window_fullscreen", false},
                               {"window_minimized", false},
                               {"window_zoomed", false}};
  std::string requestedState;
  // Reads up to and including this number still show the old window. With 3, the fourth read is
  // the first to show the requested state; with 0, the first read does.
  int settleAfter = 0;
  int reads = 0;
  // Runs inside a read, after the count has gone up and before the window may settle, so a test
  // can act in the middle of a wait.
  std::function<void()> onRead;

  void SetUp() override { connect(nullptr); }

  // Starts over with an empty workspace that holds just the model. Documents, stages and links
  // added earlier are gone, so a test calls this first.
  void connect(std::shared_ptr<AutomationJournal> journal) {
    harness.reset();
    harness = std::make_unique<ToolsHarness>(std::move(journal));
    harness->workspace.recoveryRequired = false;
    installPresentationTools(harness->workspace);
    AutomationWorkspace& workspace = harness->workspace;
    workspace.present = [this](std::shared_ptr<CaptureDocument> shown,
                               CancellationToken) -> Task<> {
      // The conflict is thrown as not committed, before anything is recorded. The tool can then
      // still answer with a copy.
      if (conflicting.contains(shown->id())) {
        throw AutomationFailure("DOCUMENT_CONFLICT", "Other work uses this id.", Committed::no,
                                Retryable::no);
      }
      presented.push_back(shown->id());
      onScreen.insert(shown->id());
      co_return;
    };
    workspace.isPresented = [this](const CaptureDocument& shown) {
      return onScreen.contains(shown.id());
    };
    workspace.nativeView = [this](const CaptureDocument&) -> std::optional<AutomationValue> {
      ++reads;
      if (onRead) onRead();
      // An empty requestedState means no window change was asked for, and a negative settleAfter
      // keeps the window moving for good. For "normal" all three flags become false.
      if (!requestedState.empty() && settleAfter >= 0 && reads > settleAfter) {
        view["window_fullscreen"] = requestedState == "fullscreen";
        view["window_minimized"] = requestedState == "minimized";
        view["window_zoomed"] = requestedState == "maximized";
      }
      return AutomationValue(view);
    };
    workspace.configureView = [this](std::shared_ptr<CaptureDocument>,
                                     const AutomationValue::Object& arguments) {
      // A window_state that is present but not a string is passed over, so requestedState stays as
      // it was and the window never moves.
      if (const auto state = arguments.find("window_state");
          state != arguments.end() && state->second.string()) {
        const std::string& text = *state->second.string();
        if (text != "normal" && text != "minimized" && text != "maximized" && text != "fullscreen") {
          throw AutomationFailure::invalid("window_state is not a window state.");
        }
        requestedState = text;
      }
      // The view is returned as it was before the move. The new state appears only in later reads,
      // which is why the tool has to wait for it.
      return AutomationValue(view);
    };
    harness->hold(model);
  }

  // The document's source and record, as its acquisition left them.
  void storeRecord(AutomationJournal& journal) {
    // The source is stored first because the record needs its hash, and both writes use the same
    // reservation. The hash is also put on the held document, so that workspace and journal agree.
    startTask([&]() -> Task<> {
      const Uuid reservation = Uuid::random();
      AutomationWorkspace::Document& held = harness->workspace.documents.at(model->id());
      AutomationStoredDocument record;
      record.schema = AutomationStoredDocument::currentSchema;
      record.grantID = harness->grant;
      record.incarnation = held.incarnation;
      record.owned = true;
      record.sourceHash = co_await journal.storeSource(model->image().image(), reservation);
      held.sourceHash = record.sourceHash;
      record.archive = model->archive();
      record.modified = harness->now;
      co_await journal.saveDocument(record, reservation);
    });
    // The record must be on disk before the test goes on, and the task refers to this function's
    // parameter, so it has to finish here.
    harness->loop.runUntilIdle();
  }

  // Reads the version at the moment of the call, so a request built from it is current even after
  // the model has changed. Throws when the document is no longer held.
  std::string version(const Uuid& id) { return harness->workspace.documents.at(id).version(); }

  AutomationResponse present(AutomationValue::Object extra = {}) {
    // try_emplace leaves a document_id given by the test in place and fills in the model's
    // otherwise.
    extra.try_emplace("document_id", model->id().string());
    return harness->call("present_document", AutomationValue(std::move(extra)));
  }
  AutomationResponse release(const Uuid& id) {
    return harness->call("release_document",
                         AutomationValue(AutomationValue::Object{{"document_id", id.string()}}));
  }
};

TEST_F(Presentation, ResultKeysFollowWhatWasAsked) {
  const AutomationResponse plain = present();
  ASSERT_FALSE(plain.error) << plain.error->message;
  std::set<std::string> keys;
  for (const auto& [key, value] : ToolsHarness::object(plain)) keys.insert(key);
  EXPECT_EQ(keys, (std::set<std::string>{"document_id", "presented", "version"}));

  // An expected_version alone is a check, not a request to change the view, so no native_view is
  // returned.
  const AutomationResponse checked = present({{"expected_version", version(model->id())}});
  EXPECT_FALSE(ToolsHarness::object(checked).contains("native_view"));

  // Emptied so that the check after the loop can show that no refused call reached the native
  // side.
  presented.clear();
  struct Case {
    AutomationValue::Object extra;
    std::string message;
  };
  // A null window_state still counts as a view argument and so requires expected_version. The
  // version's type is checked before its value, and an outdated one is refused before the view is
  // touched.
  for (const Case& test : std::vector<Case>{
           {{{"window_state", AutomationValue()}}, "expected_version must be a string."},
           {{{"zoom", 2}, {"expected_version", 3}}, "expected_version must be a string."},
           {{{"zoom", 2}, {"expected_version", "old"}},
            "Read the current version before changing the native view."},
           {{{"stage_id", "s"}}, "Unknown parameter: stage_id."},
       }) {
    EXPECT_EQ(present(test.extra).error->message, test.message);
  }
  EXPECT_TRUE(presented.empty());

  const AutomationResponse viewed =
      present({{"zoom", 2}, {"window_state", AutomationValue()}, {"expected_version", version(model->id())}});
  ASSERT_FALSE(viewed.error) << viewed.error->message;
  EXPECT_TRUE(ToolsHarness::object(viewed).contains("native_view"));
  EXPECT_EQ(reads, 0);  // a window_state that is not a string starts no wait
}

TEST_F(Presentation, WindowStateWaitSettlesOrGivesUpAfterAboutThreeSeconds) {
  struct Case {
    std::string state;
    int settleAfter;
    std::string code;
  };
  // The fourth row waits for two reads, the fifth never settles, and the last fails in
  // configureView before any waiting.
  for (const Case& test : std::vector<Case>{{"fullscreen", 3, "(none)"},
                                            {"minimized", 5, "(none)"},
                                            {"maximized", 0, "(none)"},
                                            {"normal", 2, "(none)"},
                                            {"minimized", -1, "WINDOW_STATE_UNAVAILABLE"},
                                            {"sideways", 0, "INVALID_ARGUMENT"}}) {
    view["window_fullscreen"] = false;
    view["window_minimized"] = false;
    // "normal" has to start from a zoomed window. With all flags false the state would be reached
    // at once and the wait would not be tested.
    view["window_zoomed"] = test.state == "normal";
    requestedState.clear();
    // Reads are counted from the start of each case, since settleAfter is compared with the
    // running count.
    reads = 0;
    settleAfter = test.settleAfter;
    const auto started = harness->loop.clock().now();
    const auto pending = harness->start(
        "present_document",
        AutomationValue(AutomationValue::Object{{"document_id", model->id().string()},
                                                {"expected_version", version(model->id())},
                                                {"window_state", test.state}}));
    // Each step jumps to the next timer, so no real time passes. When no timer is left the loop
    // ends, and a call that never finishes fails the assertion below instead of hanging the test.
    while (!pending->has_value() && harness->loop.advanceToNextTimer()) {
    }
    harness->loop.runUntilIdle();
    ASSERT_TRUE(pending->has_value()) << test.state;
    EXPECT_EQ(test::failureCode(**pending), test.code) << test.state;
    const double waited =
        std::chrono::duration<double>(harness->loop.clock().now() - started).count();
    if (test.code == "WINDOW_STATE_UNAVAILABLE") {
      EXPECT_NEAR(waited, 3.0, 0.05);
      // One read at the start and one after each of 150 pauses; 3 seconds divided by 150 is 20
      // milliseconds a pause.
      EXPECT_EQ(reads, 151);
    } else if (test.code == "(none)") {
      // The slowest case settles on its sixth read, after five pauses of about 20 milliseconds, or
      // 0.1 seconds.
      EXPECT_LT(waited, 0.2) << test.state;
      const AutomationValue& shown = ToolsHarness::object(**pending).at("native_view");
      EXPECT_TRUE(windowStateReached(shown, test.state));
    }
  }
}

TEST_F(Presentation, UserEditWhileTheWindowMovesEndsTheWait) {
  // The window never settles, so only the edit can end the wait before its time runs out.
  settleAfter = -1;
  onRead = [this] {
    // The count grows by one per read, so the model changes exactly once, well inside the wait.
    if (reads == 4) model->markChanged();
  };
  const auto pending = harness->start(
      "present_document",
      AutomationValue(AutomationValue::Object{{"document_id", model->id().string()},
                                              {"expected_version", version(model->id())},
                                              {"window_state", "maximized"}}));
  while (!pending->has_value() && harness->loop.advanceToNextTimer()) {
  }
  ASSERT_TRUE(pending->has_value());
  EXPECT_EQ((*pending)->error->message, "The image changed while its window was moving.");
}

TEST_F(Presentation, RecoveredCopiesAreReusedPerVersionAndOnlyForOwnedDocuments) {
  model->setDisplayName(QStringLiteral("Chart"));
  // Only the original is refused, so every presentation of it below has to go through a copy.
  conflicting.insert(model->id());
  const AutomationResponse first = present();
  ASSERT_FALSE(first.error) << first.error->message;
  const std::string copyID = ToolsHarness::text(first, "document_id");
  EXPECT_NE(copyID, model->id().string());
  EXPECT_EQ(ToolsHarness::text(first, "copied_from_document_id"), model->id().string());
  const Uuid copy = *Uuid::parse(copyID);
  EXPECT_EQ(harness->workspace.documents.at(copy).model->displayName(),
            QStringLiteral("Chart \u2014 Recovered Copy"));
  // The original has not changed, so its link still matches and the existing copy is shown again:
  // two documents, not three.
  EXPECT_EQ(ToolsHarness::text(present(), "document_id"), copyID);
  EXPECT_EQ(harness->workspace.documents.size(), 2u);

  // The link is tied to the original's version. After a change it no longer matches, and a new
  // copy is made.
  model->markChanged();
  const std::string second = ToolsHarness::text(present(), "document_id");
  EXPECT_NE(second, copyID);
  EXPECT_EQ(harness->workspace.documents.size(), 3u);  // the older copy stays

  // An owned document that is on screen cannot be released, so the simulated editors are closed
  // first.
  onScreen.clear();
  ASSERT_FALSE(release(*Uuid::parse(second)).error);
  // Releasing the copy also removes the link that pointed to it. Otherwise the next presentation
  // would look for a document that is gone.
  EXPECT_FALSE(harness->workspace.recoveredCopies.contains(model->id()));
  const std::string fresh = ToolsHarness::text(present(), "document_id");
  EXPECT_NE(fresh, second);

  while (harness->workspace.documents.size() < 8) harness->hold(test::makeDocument(), true);
  // The change rules out reuse of the latest copy, and with eight documents held there is no place
  // for another.
  model->markChanged();
  EXPECT_EQ(present().error->message,
            "Close and release an unused image before opening this recovered copy. Both saved "
            "versions were preserved.");

  auto unowned = test::makeDocument(Qt::green);
  onScreen.clear();
  // Frees one place, from eight documents to seven, before the unowned one is held.
  ASSERT_FALSE(release(fresh == "" ? model->id() : *Uuid::parse(fresh)).error);
  harness->hold(unowned, false);
  conflicting.insert(unowned->id());
  const AutomationResponse refused = harness->call(
      "present_document",
      AutomationValue(AutomationValue::Object{{"document_id", unowned->id().string()}}));
  // No copy is made of a document the workspace does not own; the native side's conflict reaches
  // the caller unchanged.
  EXPECT_EQ(test::failureCode(refused), "DOCUMENT_CONFLICT");
}

// A document without a name gives its copy the generic one; a document that
// changes while its copy is being saved gets no copy to present, but the
// copy is kept.
TEST_F(Presentation, ANamelessCopyIsAnImageAndAChangeDuringItsSaveIsARevisionConflict) {
  const std::filesystem::path root = test::makeTemporaryFolder("copies") / "AssistantWorkspace";
  connect(std::make_shared<AutomationJournal>(root));
  storeRecord(*harness->workspace.journal);
  // The generic name below is only tested if the model really has none.
  ASSERT_FALSE(model->displayName());
  conflicting.insert(model->id());
  // Copied before the hook is replaced and captured by value, because the assignment destroys the
  // old function. It may be empty, in which case the harness's time is used.
  const std::function<Date()> clock = harness->workspace.currentDate;
  bool changeWhileSaving = true;
  harness->workspace.currentDate = [&, clock] {
    // The workspace asks for the date while it makes the copy, which lets the test change the
    // original at that moment.
    if (changeWhileSaving) model->markChanged();
    return clock ? clock() : harness->now;
  };

  const AutomationResponse refused = present();
  ASSERT_TRUE(refused.error);
  EXPECT_EQ(refused.error->code, "REVISION_CONFLICT");
  EXPECT_EQ(refused.error->message,
            "A recovered copy was retained, but the requested image changed. Inspect the "
            "current document before presenting it.");
  // Reported as committed because the copy was kept, and as not retryable because the caller
  // should first look at the changed document.
  EXPECT_TRUE(refused.error->committed);
  EXPECT_FALSE(refused.error->retryable);
  ASSERT_EQ(harness->workspace.documents.size(), 2u) << "the copy stays";
  ASSERT_TRUE(harness->workspace.recoveredCopies.contains(model->id()));
  // The link is stored under the original's identifier and holds the version that was copied and
  // the copy's identifier.
  const Uuid kept = harness->workspace.recoveredCopies.at(model->id()).id;
  EXPECT_EQ(harness->workspace.documents.at(kept).model->displayName(),
            QStringLiteral("Image \u2014 Recovered Copy"));
  // The original was refused and the copy was not offered, so nothing reached the screen.
  EXPECT_TRUE(presented.empty());

  changeWhileSaving = false;
  const AutomationResponse shown = present();
  ASSERT_FALSE(shown.error) << shown.error->message;
  EXPECT_NE(ToolsHarness::text(shown, "document_id"), kept.string())
      << "the kept copy was of an older version";
}

TEST_F(Presentation, RecoveredCopySurvivesInTheJournal) {
  const std::filesystem::path root = test::makeTemporaryFolder("copies") / "AssistantWorkspace";
  auto journal = std::make_shared<AutomationJournal>(root);
  connect(journal);
  // The original needs its stored source and record before a copy of it is made in the journal.
  storeRecord(*journal);
  conflicting.insert(model->id());
  const Uuid copy = *Uuid::parse(ToolsHarness::text(present(), "document_id"));
  AutomationJournal::Recovery recovery;
  // Reads the journal back as a new start would, so the copy is found only if it was written and
  // not merely held in memory.
  startTask([&]() -> Task<> {
    recovery = co_await journal->recover(harness->grant, harness->now);
  });
  harness->loop.runUntilIdle();
  bool found = false;
  for (const auto& stored : recovery.documents) found = found || stored.document.archive.id == copy;
  EXPECT_TRUE(found);
}

TEST_F(Presentation, ReleaseForgetsTheHandleItsStagesAndLinks) {
  // The model is owned and now has an open editor, which is the first of two reasons for the busy
  // answer.
  onScreen.insert(model->id());
  const char* busy =
      "Finish current work and close an assistant-owned editor before releasing its handle.";
  EXPECT_EQ(release(model->id()).error->message, busy);
  onScreen.clear();

  auto& document = harness->workspace.documents.at(model->id());
  harness->stage(document, "p", harness->now);
  // A made-up link is enough here: the test only checks that the entry under the original's
  // identifier disappears.
  harness->workspace.recoveredCopies[model->id()] = {document.version(), Uuid::random()};
  // An open commit is the second reason to refuse, even with no editor on screen. It must be ended
  // before the release below can pass.
  ASSERT_TRUE(model->beginAutomationCommit(model->revision()));
  EXPECT_EQ(release(model->id()).error->message, busy);
  model->endAutomationCommit();
  // The refused release removed nothing: the stage is still there.
  EXPECT_EQ(harness->workspace.stages.size(), 1u);

  ASSERT_FALSE(release(model->id()).error);
  // The model outlives its handle, so the release must not leave it locked in a commit.
  EXPECT_FALSE(model->isAutomationCommitting());
  EXPECT_TRUE(harness->workspace.stages.empty());
  EXPECT_TRUE(harness->workspace.recoveredCopies.empty());
  EXPECT_EQ(release(model->id()).error->message,
            "This document handle is unavailable under the current connection grant.");

  // A document the user had open is released with its editor still open.
  auto unowned = test::makeDocument(Qt::green);
  // Held as not owned, so an open editor is no obstacle: only the handle is given up and the user
  // keeps the document.
  harness->hold(unowned, false);
  onScreen.insert(unowned->id());
  EXPECT_FALSE(release(unowned->id()).error);
}

TEST_F(Presentation, ReleaseHandsOnlyTheDocumentsYoungReceiptsToTheJournal) {
  const std::filesystem::path root = test::makeTemporaryFolder("release") / "AssistantWorkspace";
  bool failWrites = false;
  // The callback runs at the journal's write boundaries. Throwing there stands in for a failing
  // disk, and the flag is captured by reference so that the test can switch it at any time.
  auto journal = std::make_shared<AutomationJournal>(root, [&failWrites](AutomationJournal::WriteBoundary) {
    if (failWrites) throw std::runtime_error("disk gone");
  });
  connect(journal);
  // The journal ages receipts by the wall clock.
  harness->now = dateFromTimePoint(std::chrono::system_clock::now());
  const std::string id = model->id().string();
  // A day has 86,400 seconds. This receipt is 400 seconds short of that, which leaves room for the
  // test's own running time; the next one is a second over.
  harness->receipt("young", AutomationValue(AutomationValue::Object{{"document_id", id}}),
                   Date{harness->now.secondsSinceReferenceDate - 86'000});
  harness->receipt("old", AutomationValue(AutomationValue::Object{{"document_id", id}}),
                   Date{harness->now.secondsSinceReferenceDate - 86'401});
  harness->receipt("other", AutomationValue(AutomationValue::Object{{"document_id", "x"}}),
                   harness->now);

  // Has to come before failWrites is set, since it writes to the same journal.
  storeRecord(*journal);

  failWrites = true;
  const AutomationResponse failed = release(model->id());
  // A failed write must leave the document held and its commit ended. Otherwise the second release
  // could not succeed.
  EXPECT_TRUE(failed.error);
  EXPECT_TRUE(harness->workspace.documents.contains(model->id()));
  EXPECT_FALSE(model->isAutomationCommitting());
  failWrites = false;
  ASSERT_FALSE(release(model->id()).error);

  AutomationJournal::Recovery recovery;
  startTask([&]() -> Task<> {
    recovery = co_await journal->recover(harness->grant, harness->now);
  });
  harness->loop.runUntilIdle();
  std::set<std::string> kept;
  // Only the keys matter: "old" is dropped for its age and "other" because its result names a
  // different document.
  for (const auto& receipt : recovery.operations) kept.insert(receipt.key);
  EXPECT_TRUE(kept.contains("young"));
  EXPECT_FALSE(kept.contains("old"));
  EXPECT_FALSE(kept.contains("other"));
}

}  // namespace
}  // namespace quillmark
