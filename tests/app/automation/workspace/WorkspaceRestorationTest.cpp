// Restoring the grant's journal records into a workspace: which stored
// documents come back, when an open editor's own model is adopted, which
// receipts load, and a grant change in the middle.

#include "NativeBridgeSupport.h"
#include "WorkspaceTestSupport.h"
#include "app/automation/native/AutomationNative.h"
#include "app/model/LastCaptureArchive.h"

#include <gtest/gtest.h>

#include <functional>

namespace quillmark {
namespace {

using test::WorkspaceHarness;

// The model as a test holds it in memory and the record as it was written. Tests change the model
// after storing to make the two differ.
struct Stored {
  std::shared_ptr<CaptureDocument> model;
  AutomationStoredDocument record;
};

// Puts records on disk through a writer of its own and lets the workspace read them back from the
// same folder through its journal. A test calls store() first, sets open if an editor should show
// the document, then calls connect() and restore().
class RestorationFixture {
 public:
  RestorationFixture()
      : root(test::makeTemporaryFolder("restore") / "AssistantWorkspace"),
        writer(root, {}),
        journal(std::make_shared<AutomationJournal>(root)),
        harness(journal) {
    harness.workspace.native = native;
    // The list is read when the workspace asks for it, so a test can fill open after construction.
    // The callback holds this, so the fixture must not be moved.
    native->documents = [this] { return open; };
    // Starts switched off, which leaves recovery not required until connect() sets a grant; the
    // first row depends on that.
    harness.workspace.configure(AutomationAccess{}, std::nullopt);
  }

  // Stores the document as the journal keeps it.
  Stored store(std::shared_ptr<CaptureDocument> model, std::optional<bool> owned,
               std::optional<Uuid> grant, std::vector<AutomationReceipt> receipts = {}) {
    // One reservation covers both writes. The source goes first because the record names it by the
    // hash that storeSource returns.
    const Uuid reservation = Uuid::random();
    AutomationStoredDocument record;
    record.grantID = grant;
    record.incarnation = Uuid::random();
    record.sequence = model->revision();
    record.owned = owned;
    record.sourceHash = writer.storeSource(model->image().image(), reservation);
    record.archive = model->archive();
    record.receipts = std::move(receipts);
    record.modified = harness.now;
    writer.saveDocument(record, reservation);
    return Stored{std::move(model), std::move(record)};
  }

  // The age is in seconds before the harness's current time. The status says which kind of record
  // a receipt came from, so a test can see which copy won.
  AutomationReceipt receipt(std::string key, double age, std::string status) {
    return AutomationReceipt{std::move(key),
                             std::string(64, 'c'),
                             "export_document",
                             Date{harness.now.secondsSinceReferenceDate - age},
                             AutomationValue::Object{{"status", std::move(status)}},
                             harness.grant};
  }

  // Setting the grant makes recovery necessary but reads nothing; restore() has to follow. Calling
  // it again asks for another recovery from the same files.
  void connect(AutomationAccess access = test::fullAccess()) {
    harness.workspace.configure(access, harness.grant);
  }

  // Runs the restoration to its end. Tests that interrupt it start the task themselves and step
  // the loop.
  void restore() { test::awaitTask(harness.loop, harness.workspace.restoreFromJournal()); }

  // Members are initialised in this order: writer and journal need root, the harness needs the
  // journal, and native is taken from bridge.
  std::filesystem::path root;
  AutomationJournal::Store writer;
  std::shared_ptr<AutomationJournal> journal;
  WorkspaceHarness harness;
  test::NativeBridge bridge;
  std::shared_ptr<AutomationNative> native = bridge.native;
  // What the native side reports as open in editors.
  std::vector<std::shared_ptr<CaptureDocument>> open;
};

struct RestoreRow {
  const char* name;
  std::function<void(RestorationFixture&)> run;
};

// Each row gets a fixture of its own. A failed ASSERT inside a row returns from that row's
// function only, so the remaining rows still run.
const RestoreRow restoreRows[] = {
    {"nothing is read while recovery is not required",
     [](RestorationFixture& fixture) {
       // This text is not valid JSON, so a restoration that read it would trip over it. Finishing
       // with no documents shows that the folder was left alone.
       test::writeText(fixture.root / "broken.operation.json", "{");
       fixture.restore();
       EXPECT_TRUE(fixture.harness.workspace.documents.empty());
     }},
    {"another grant's document stays on disk",
     [](RestorationFixture& fixture) {
       const Stored other = fixture.store(test::makeDocument(), true, Uuid::random());
       fixture.connect();
       fixture.restore();
       EXPECT_TRUE(fixture.harness.workspace.documents.empty());
       EXPECT_TRUE(std::filesystem::exists(
           fixture.root / JournalFiles::documentFileName(other.record.archive.id)));
       // Skipping another grant's record is no failure: the recovery counts as finished although
       // nothing came back.
       EXPECT_FALSE(fixture.harness.workspace.recoveryRequired);
     }},
    {"a user's document needs existing-document access",
     [](RestorationFixture& fixture) {
       const Stored user = fixture.store(test::makeDocument(), false, fixture.harness.grant);
       // The grant matches, so only the missing access keeps this document out. It stays on disk,
       // and the second connect and restore bring it back with the access given.
       AutomationAccess access = test::fullAccess();
       access.existingDocuments = false;
       fixture.connect(access);
       fixture.restore();
       EXPECT_TRUE(fixture.harness.workspace.documents.empty());
       fixture.connect();
       fixture.restore();
       ASSERT_EQ(fixture.harness.workspace.documents.size(), 1u);
       EXPECT_FALSE(fixture.harness.workspace.documents.begin()->second.owned);
     }},
    {"an open editor in the stored state is adopted",
     [](RestorationFixture& fixture) {
       const Stored owned = fixture.store(test::makeDocument(), true, fixture.harness.grant);
       fixture.open = {owned.model};
       std::shared_ptr<CaptureDocument> prepared;
       std::string preparedHash;
       // The hook writes into variables of this row, so it must not run after the row has
       // returned.
       fixture.harness.workspace.prepareRestoredDocument =
           [&](std::shared_ptr<CaptureDocument> model, std::string hash) -> Task<> {
         prepared = model;
         preparedHash = hash;
         co_return;
       };
       fixture.connect();
       fixture.restore();
       const auto& document = fixture.harness.workspace.documents.at(owned.model->id());
       // The same object, not an equal copy: the editor and the assistant then work on one model.
       EXPECT_EQ(document.model, owned.model);
       EXPECT_EQ(document.sourceHash, owned.record.sourceHash);
       EXPECT_EQ(prepared, owned.model);
       EXPECT_EQ(preparedHash, owned.record.sourceHash);
     }},
    {"an open editor with one more edit is not",
     [](RestorationFixture& fixture) {
       const Stored owned = fixture.store(test::makeDocument(), true, fixture.harness.grant);
       // Moves the editor past the stored state. A document owned by the assistant is then rebuilt
       // from its record, with the same id but as a different object.
       owned.model->setComposition(Composition::plain());
       fixture.open = {owned.model};
       fixture.connect();
       fixture.restore();
       const auto& document = fixture.harness.workspace.documents.at(owned.model->id());
       EXPECT_NE(document.model, owned.model);
       EXPECT_EQ(document.model->id(), owned.model->id());
     }},
    {"a user's open document becomes the handle, its image stored",
     [](RestorationFixture& fixture) {
       // Unlike the owned document above, a user's document keeps the open editor's model even
       // though it has changed since it was stored.
       const Stored user = fixture.store(test::makeDocument(), false, fixture.harness.grant);
       user.model->pasteImage(ImageRef::make(test::solidImage(8, 6, Qt::green)),
                              user.model->composition(), std::nullopt, std::nullopt, false, 1);
       fixture.open = {user.model};
       fixture.connect();
       fixture.restore();
       const auto& document = fixture.harness.workspace.documents.at(user.model->id());
       EXPECT_EQ(document.model, user.model);
       // The pasted green image is not the one in the record, so the handle needs a new hash, and
       // a source file has to exist under it.
       EXPECT_NE(document.sourceHash, user.record.sourceHash);
       EXPECT_TRUE(std::filesystem::exists(fixture.root /
                                           JournalFiles::sourceFileName(document.sourceHash)));
     }},
    {"a document without the owned flag is owned",
     [](RestorationFixture& fixture) {
       const Stored legacy =
           fixture.store(test::makeDocument(), std::nullopt, fixture.harness.grant);
       AutomationAccess access = test::fullAccess();
       // With this access off, a user's document would be left out, so its coming back already
       // shows that a missing flag is read as owned.
       access.existingDocuments = false;
       fixture.connect(access);
       fixture.restore();
       ASSERT_EQ(fixture.harness.workspace.documents.size(), 1u);
       EXPECT_TRUE(fixture.harness.workspace.documents.begin()->second.owned);
     }},
    {"receipts: old ones dropped, operation records win, completed beats interrupted",
     [](RestorationFixture& fixture) {
       // 86,400 seconds are 24 hours. A receipt of exactly that age is kept and one a second older
       // is dropped.
       fixture.store(
           test::makeDocument(), true, fixture.harness.grant,
           {fixture.receipt("old", 86'401, "document"), fixture.receipt("both", 10, "document"),
            fixture.receipt("kept", 86'400, "document")});
       // The key both now has a receipt in the document and an operation record, and the next line
       // adds an intent. The operation record's status has to win, and the intent must not make
       // the finished call look interrupted.
       fixture.writer.recordOperation(fixture.receipt("both", 5, "operation"));
       fixture.writer.recordIntent("both", std::string(64, 'c'), "export_document",
                                   fixture.harness.grant, fixture.harness.now);
       // An intent with no receipt beside it is a call whose end is unknown, so it has to appear
       // among the interrupted ones.
       fixture.writer.recordIntent("lost", std::string(64, 'c'), "export_document",
                                   fixture.harness.grant, fixture.harness.now);
       fixture.connect();
       fixture.restore();
       const auto& receipts = fixture.harness.workspace.receipts;
       EXPECT_FALSE(receipts.contains("old"));
       EXPECT_TRUE(receipts.contains("kept"));
       EXPECT_EQ(*receipts.at("both").result["status"], AutomationValue("operation"));
       const auto& interrupted = fixture.harness.workspace.interrupted;
       EXPECT_FALSE(interrupted.contains("both"));
       EXPECT_TRUE(interrupted.contains("lost"));
     }},
    {"every restored version has a new incarnation",
     [](RestorationFixture& fixture) {
       const Stored owned = fixture.store(test::makeDocument(), true, fixture.harness.grant);
       fixture.connect();
       fixture.restore();
       const auto& document = fixture.harness.workspace.documents.at(owned.model->id());
       EXPECT_NE(document.incarnation, *owned.record.incarnation);
       // A version is the incarnation, a colon and a counter, here 0. Because the incarnation is
       // new, a version handed out before the restoration cannot match by having the same counter.
       EXPECT_EQ(document.version(), document.incarnation.string() + ":0");
       // The fresh record names the new incarnation.
       const auto recovery = test::awaitTask(
           fixture.harness.loop, fixture.journal->recover(fixture.harness.grant, Date{0}));
       ASSERT_EQ(recovery.documents.size(), 1u);
       EXPECT_EQ(recovery.documents.front().document.incarnation, document.incarnation);
     }},
    {"a grant replaced mid-read fails and keeps intake closed",
     [](RestorationFixture& fixture) {
       fixture.store(test::makeDocument(), true, fixture.harness.grant);
       fixture.connect();
       std::exception_ptr error;
       // Nothing awaits this task, so it keeps its failure for the test to look at. The lambda is
       // a named variable because the coroutine reads its captures through it and needs it until
       // the end.
       auto restoring = [&]() -> Task<> {
         try {
           co_await fixture.harness.workspace.restoreFromJournal();
         } catch (...) {
           error = std::current_exception();
         }
       };
       startTask(restoring);
       fixture.harness.loop.step();  // suspended on the journal's read
       // The new grant arrives while the read is pending, so the restoration can notice it only
       // after it resumes.
       fixture.harness.workspace.configure(test::fullAccess(), Uuid::random());
       fixture.harness.loop.runUntilIdle();
       ASSERT_TRUE(error);
       EXPECT_AUTOMATION_FAILURE(std::rethrow_exception(error), "ACCESS_DENIED",
                                 "Enable Assistant Connections in Quillmark Settings. Revoked "
                                 "requests must start again under the new grant.");
       // Recovery is now due for the new grant, which has not been restored, so calls have to be
       // turned away until that happens.
       EXPECT_TRUE(fixture.harness.workspace.recoveryRequired);
       EXPECT_TRUE(fixture.harness.workspace.documents.empty());
       EXPECT_EQ(fixture.harness.call("get_capabilities").error->message,
                 "The assistant workspace is recovering. Retry after it finishes.");
       // Switched off instead: recovery is no longer required, the switch refuses.
       fixture.harness.workspace.configure(AutomationAccess{}, std::nullopt);
       EXPECT_FALSE(fixture.harness.workspace.recoveryRequired);
       EXPECT_EQ(test::failureCode(fixture.harness.call("get_capabilities")), "ACCESS_DENIED");
     }},
};

TEST(WorkspaceRestoration, RestoresTheGrantsRecords) {
  for (const RestoreRow& row : restoreRows) {
    SCOPED_TRACE(row.name);
    RestorationFixture fixture;
    row.run(fixture);
  }
}

// A grant change at any one suspension ends the restoration with the grant
// failure, and nothing of it reaches the new grant's tables.
TEST(WorkspaceRestoration, EveryResumptionRechecksTheGrant) {
  // Counts the rounds stopped by the grant change. With two documents the expected stops are one
  // read, two comparisons, one source and two saves, which makes the six asked for at the end.
  int denied = 0;
  // Each round lets the restoration run one loop step further before the grant changes, and the
  // sweep ends with the first round that finishes undisturbed. The 200 only keeps a restoration
  // that does not finish from looping forever.
  for (int steps = 1; steps < 200; ++steps) {
    SCOPED_TRACE(steps);
    RestorationFixture fixture;
    const Stored user = fixture.store(test::makeDocument(), false, fixture.harness.grant);
    const Stored owned = fixture.store(test::makeDocument(Qt::blue), true, fixture.harness.grant);
    // Changed after it was stored, so the user's open model no longer equals its record, while the
    // owned one still does. The two documents therefore take different paths through the
    // restoration.
    user.model->markChanged();
    fixture.open = {user.model, owned.model};
    fixture.connect();
    std::exception_ptr error;
    bool done = false;
    auto restoring = [&]() -> Task<> {
      try {
        co_await fixture.harness.workspace.restoreFromJournal();
      } catch (...) {
        error = std::current_exception();
      }
      done = true;
    };
    startTask(restoring);
    for (int step = 0; step < steps && !done; ++step) fixture.harness.loop.step();
    // Finished before the grant was touched: both documents have to be there, which shows that the
    // earlier rounds were cut off from a restoration that does succeed.
    if (done) {
      EXPECT_FALSE(error);
      EXPECT_EQ(fixture.harness.workspace.documents.size(), 2u);
      break;
    }
    fixture.harness.workspace.configure(test::fullAccess(), Uuid::random());
    fixture.harness.loop.runUntilIdle();
    // A refused restoration has to end with its error and must not stay suspended.
    ASSERT_TRUE(done);
    ASSERT_TRUE(error);
    EXPECT_AUTOMATION_FAILURE(std::rethrow_exception(error), "ACCESS_DENIED",
                              "Enable Assistant Connections in Quillmark Settings. Revoked "
                              "requests must start again under the new grant.");
    // Documents taken in before the interruption have to be gone as well, not just those still to
    // come.
    EXPECT_TRUE(fixture.harness.workspace.documents.empty());
    EXPECT_TRUE(fixture.harness.workspace.recoveryRequired);
    ++denied;
  }
  // The read, then per document its comparison, its source (the user's) and
  // its save: every one of them was a place to be caught.
  EXPECT_GE(denied, 6);
}

// The user's document, showing a new image, changes at any one suspension:
// the handle then gets the stored state rebuilt, saved without the source
// stored for the open image, and the restoration succeeds.
TEST(WorkspaceRestoration, AUserDocumentChangingMidwayFallsBackToTheStoredState) {
  // Proves that the sweep met the fallback at least once. Without it, the test would also pass if
  // the open model were adopted in every round.
  bool caughtBetween = false;
  for (int steps = 1; steps < 200; ++steps) {
    SCOPED_TRACE(steps);
    RestorationFixture fixture;
    const Stored user = fixture.store(test::makeDocument(), false, fixture.harness.grant);
    // The new image differs from the stored one, so adopting the open model takes a source of its
    // own, and a change can fall between storing it and saving the record.
    user.model->pasteImage(ImageRef::make(test::solidImage(8, 6, Qt::green)),
                           user.model->composition(), std::nullopt, std::nullopt, false, 1);
    fixture.open = {user.model};
    fixture.connect();
    std::exception_ptr error;
    bool done = false;
    auto restoring = [&]() -> Task<> {
      try {
        co_await fixture.harness.workspace.restoreFromJournal();
      } catch (...) {
        error = std::current_exception();
      }
      done = true;
    };
    startTask(restoring);
    for (int step = 0; step < steps && !done; ++step) fixture.harness.loop.step();
    // Noted before the loop runs on, because done is true in every round after that.
    const bool finished = done;
    // Only the document changes and the grant stays, so the restoration has to go on and succeed,
    // unlike in the sweep above.
    user.model->markChanged();
    fixture.harness.loop.runUntilIdle();
    ASSERT_TRUE(done);
    if (error) {
      ADD_FAILURE() << "restoration failed";
      EXPECT_NO_THROW(std::rethrow_exception(error));
    }
    const auto& document = fixture.harness.workspace.documents.at(user.model->id());
    // The change came after the end, so there was nothing left to disturb and further rounds would
    // only repeat this one.
    if (finished) break;
    // A change in an early step can still end with the open model adopted, so only rebuilt
    // documents are checked. They have to carry the record's hash and not that of the green image.
    if (document.model != user.model) {
      EXPECT_EQ(document.sourceHash, user.record.sourceHash);
      caughtBetween = true;
    }
  }
  EXPECT_TRUE(caughtBetween);
}

}  // namespace
}  // namespace quillmark
