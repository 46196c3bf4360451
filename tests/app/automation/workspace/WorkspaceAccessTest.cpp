// The grant boundary: the access check, document handles and their source,
// grant switches, retired-file removal and receipt expiry.

#include "WorkspaceTestSupport.h"
#include "app/model/ImportedPDF.h"

#include <gtest/gtest.h>

namespace quillmark {
namespace {

// One text serves both refusals, a stale generation and a switched-off connection, so a caller
// cannot tell them apart by message.
const char* const accessDenied =
    "Enable Assistant Connections in Quillmark Settings. Revoked requests must start again under "
    "the new grant.";

TEST(WorkspaceAccess, RequireAccessByGenerationAndSwitch) {
  struct Row {
    const char* name;
    bool enabled;
    // none passes no generation at all, current passes the configured grant, and stale passes an
    // id that does not match it.
    enum { none, current, stale } generation;
    Committed committed;
    bool passes;
  };
  // Without a generation only the enabled switch decides. A given generation must also equal the
  // current grant, and a matching one does not help once the switch is off. The committed value
  // has no say in the outcome; it is only carried into the failure, so the caller learns whether
  // the effect had already taken place.
  const Row rows[] = {
      {"no generation, enabled", true, Row::none, Committed::no, true},
      {"current generation", true, Row::current, Committed::no, true},
      {"stale generation", true, Row::stale, Committed::no, false},
      {"stale generation after the effect", true, Row::stale, Committed::yes, false},
      {"switched off", false, Row::none, Committed::no, false},
      {"switched off, current, committed", false, Row::current, Committed::yes, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    test::WorkspaceHarness harness;
    AutomationAccess access = test::fullAccess();
    access.enabled = row.enabled;
    harness.workspace.configure(access, harness.grant);
    std::optional<Uuid> generation;
    if (row.generation == Row::current) generation = harness.grant;
    if (row.generation == Row::stale) generation = Uuid::random();
    try {
      harness.workspace.requireAccess(generation, row.committed);
      // Reached only if requireAccess returned, so a row that should be refused fails here, and a
      // row that should pass fails in the catch block.
      EXPECT_TRUE(row.passes);
    } catch (const AutomationFailure& failure) {
      EXPECT_FALSE(row.passes);
      EXPECT_EQ(failure.code, "ACCESS_DENIED");
      EXPECT_EQ(failure.message, accessDenied);
      EXPECT_EQ(failure.committed, row.committed == Committed::yes);
      EXPECT_FALSE(failure.retryable);
    }
  }
}

TEST(WorkspaceAccess, UnassignedHooksAnswerUnavailable) {
  test::WorkspaceHarness harness;
  AutomationWorkspace& workspace = harness.workspace;
  const auto document = test::makeDocument();
  // Covers the hooks that give back a Task<>. configureView and confirmedSettingsReset below are
  // not awaited, so their failure has to come from the call itself.
  const auto expectUnavailable = [&](Task<> task, const char* message) {
    EXPECT_AUTOMATION_FAILURE(test::awaitTask(harness.loop, std::move(task)), "SOURCE_UNAVAILABLE",
                              message);
  };
  expectUnavailable(workspace.present(document, {}), "The native editor is unavailable.");
  expectUnavailable(workspace.nativeAction("hide_application", nullptr, {}),
                    "Native actions are unavailable.");
  expectUnavailable(workspace.prepareApplicationQuit([] {}),
                    "Native application shutdown is unavailable.");
  EXPECT_AUTOMATION_FAILURE(
      test::awaitTask(harness.loop, workspace.finishDocument(document, [] {}, {})),
      "SOURCE_UNAVAILABLE", "The native finish service is unavailable.");
  EXPECT_AUTOMATION_FAILURE(
      test::awaitTask(harness.loop, workspace.copyDocument(document, [] {}, {})),
      "SOURCE_UNAVAILABLE", "The native copy service is unavailable.");
  EXPECT_AUTOMATION_FAILURE(workspace.configureView(document, {}), "SOURCE_UNAVAILABLE",
                            "The native view is unavailable.");
  EXPECT_AUTOMATION_FAILURE(workspace.confirmedSettingsReset(document, [] {}),
                            "SOURCE_UNAVAILABLE", "The native reset service is unavailable.");

  // The harmless defaults.
  EXPECT_FALSE(workspace.isPresented(*document));
  EXPECT_EQ(workspace.appLifecycleState(), AutomationValue(AutomationValue::Object{}));
  EXPECT_FALSE(workspace.connectionDiagnostics());
  EXPECT_FALSE(workspace.nativeView(*document));
  // The default isBusy follows the document's own commit state: beginning a commit at the current
  // revision makes it busy. The commit is ended again before the copy is made.
  ASSERT_TRUE(document->beginAutomationCommit(document->revision()));
  EXPECT_TRUE(workspace.isBusy(*document));
  document->endAutomationCommit();
  // The default copy is a new document with an id of its own that shares the image and carries no
  // annotations.
  const auto copy = workspace.makeCleanCopy(*document);
  EXPECT_NE(copy->id(), document->id());
  EXPECT_EQ(copy->image(), document->image());
  EXPECT_TRUE(copy->annotations().empty());
}

TEST(WorkspaceAccess, SourceIsCurrentTracksTheImageAndPDFObjects) {
  // Both PDFs are built from identical arguments, so only object identity can tell them apart.
  const auto pdf = std::make_shared<const ImportedPDF>(QByteArray("%PDF-1.4"), 3);
  const auto otherPDF = std::make_shared<const ImportedPDF>(QByteArray("%PDF-1.4"), 3);
  const auto pageImage = [] { return ImageRef::make(test::solidImage(8, 6, Qt::white)); };

  // An image replaced by one with equal pixels is another source.
  const auto document = test::makeDocument(Qt::red);
  // The handle records the source at construction, so it must be built before the replacement it
  // is meant to notice.
  const AutomationWorkspace::Document handle(document, Uuid::random(), "h", true);
  EXPECT_TRUE(handle.sourceIsCurrent());
  document->pasteImage(ImageRef::make(test::solidImage(8, 6, Qt::red)), document->composition(),
                       std::nullopt, std::nullopt, false, 1);
  EXPECT_FALSE(handle.sourceIsCurrent());

  // Page 1 of another PDF object is not page 1 of this one.
  const auto paged = test::makeDocument();
  paged->pasteImage(pageImage(), paged->composition(), ImportedPDFPage{pdf, 1}, std::nullopt, false,
                    1);
  // Built after the paste, so the recorded source is page 1 of pdf together with the image pasted
  // with it.
  const AutomationWorkspace::Document pageHandle(paged, Uuid::random(), "h", true);
  EXPECT_TRUE(pageHandle.sourceIsCurrent());
  EXPECT_EQ(pageHandle.sourcePage, 1);
  // Pastes the handle's own recorded image back under the same page number. Image and number still
  // match, which leaves the PDF object as the only difference to detect.
  paged->pasteImage(pageHandle.sourceImage, paged->composition(), ImportedPDFPage{otherPDF, 1},
                    std::nullopt, false, 1);
  EXPECT_FALSE(pageHandle.sourceIsCurrent());
}

TEST(WorkspaceAccess, VersionIsIncarnationAndRevision) {
  const auto document = test::makeDocument();
  const Uuid incarnation = Uuid::random();
  const AutomationWorkspace::Document handle(document, incarnation, "h", true);
  EXPECT_EQ(handle.version(), incarnation.string() + ":0");
  // Raises the revision by one, so the version goes from "<incarnation>:0" to "<incarnation>:1"
  // while the incarnation part stays.
  document->markChanged();
  EXPECT_EQ(handle.version(), incarnation.string() + ":1");
  // Same document at the same revision, but under another incarnation. The versions must differ,
  // so a version taken from one handle cannot match a later handle just because the revision
  // numbers coincide.
  const AutomationWorkspace::Document again(document, Uuid::random(), "h", true);
  EXPECT_NE(again.version(), handle.version());
}

// MARK: - Grants

TEST(WorkspaceGrants, ConfigureClearsOnlyWhenTheGrantChanges) {
  struct Row {
    const char* name;
    bool sameGrant;
    // Decides whether a grant id is handed to configure at all; when false, sameGrant has no
    // effect.
    bool passGrant;
    bool flipCapture;
    bool enabled;
    bool withJournal;
    // Kept apart from clears because the two can differ: changing a flag while passing the same
    // grant keeps the generation but still empties the tables.
    bool keepsGeneration;
    bool clears;
    bool recoveryRequired;
  };
  // The tables survive only if the access flags are unchanged and the grant is either absent or
  // equal to the current one. Leaving the grant out means "keep it" only while the flags stay the
  // same: with a flipped flag and no grant, the old generation goes too.
  const Row rows[] = {
      {"same access, no grant", true, false, false, true, false, true, false, false},
      {"same access, same grant", true, true, false, true, false, true, false, false},
      {"same flags, another grant", false, true, false, true, false, false, true, false},
      {"one flag, same grant", true, true, true, true, false, true, true, false},
      {"one flag, no grant", true, false, true, true, false, false, true, false},
      {"enabled with a journal", false, true, false, true, true, false, true, true},
      {"switched off with a journal", true, false, false, false, true, false, true, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto journal =
        row.withJournal ? std::make_shared<AutomationJournal>(test::makeTemporaryFolder("grant"))
                        : nullptr;
    test::WorkspaceHarness harness(journal);
    AutomationWorkspace& workspace = harness.workspace;
    // Lowered first, so that a true value later shows it was raised again. That is expected only
    // where access is enabled under a new grant with a journal; switching off with a journal
    // leaves it false.
    workspace.recoveryRequired = false;
    // Keeps a commit_edit request open in its handler, so there is running work for configure to
    // cancel or leave alone.
    test::HeldTool held;
    workspace.tools.commitEdit = held.handler();
    const auto answer =
        harness.start("commit_edit", AutomationValue::Object{{"idempotency_key", "k"}});
    // Lets the request reach the held handler; held.call(0) below depends on it having arrived.
    harness.loop.runUntilIdle();
    // From here each remaining table gets exactly one entry, and the held request accounts for
    // requests and running. A single expected size, 0 or 1, then serves all the checks.
    auto& document = harness.hold(test::makeDocument());
    harness.stage(document, "k", harness.now);
    harness.receipt("r", AutomationValue::Object{}, harness.now);
    workspace.interrupted.insert_or_assign("i", workspace.receipts.at("r"));
    workspace.pending.insert("p");
    workspace.diagnosticTimings["get_operation"] = {1, 1, 1};

    AutomationAccess access = test::fullAccess();
    access.enabled = row.enabled;
    if (row.flipCapture) access.capture = false;
    const Uuid grant = row.sameGrant ? harness.grant : Uuid::random();
    workspace.configure(access, row.passGrant ? std::optional<Uuid>(grant) : std::nullopt);

    // Compares with the harness's original grant, so false covers both a replaced generation and
    // one that was dropped.
    EXPECT_EQ(workspace.generation == harness.grant, row.keepsGeneration);
    const std::size_t left = row.clears ? 0 : 1;
    EXPECT_EQ(workspace.documents.size(), left);
    EXPECT_EQ(workspace.stages.size(), left);
    EXPECT_EQ(workspace.receipts.size(), left);
    EXPECT_EQ(workspace.interrupted.size(), left);
    EXPECT_EQ(workspace.pending.size(), left);
    EXPECT_EQ(workspace.requests.size(), left);
    EXPECT_EQ(workspace.running.size(), left);
    // Emptying the tables must also cancel the running request's token; erasing its entry alone
    // would leave the handler working under the old access.
    EXPECT_EQ(held.call(0).token.isCancelled(), row.clears);
    EXPECT_EQ(workspace.recoveryRequired, row.recoveryRequired);
    // Kept across every change.
    EXPECT_EQ(workspace.active, 1);
    // The one entry is the get_operation timing seeded above.
    EXPECT_EQ(workspace.diagnosticTimings.size(), 1u);

    // A kept request would wait for ever without an answer. A cleared one needs none: its token is
    // cancelled, and running the loop lets it end by itself.
    if (!row.clears) held.answer(0, AutomationValue::Object{});
    harness.loop.runUntilIdle();
    ASSERT_TRUE(answer->has_value());
    // Under a kept generation the cancelled request passes its grant check.
    const char* expected = !row.clears           ? "(none)"
                           : row.keepsGeneration ? "CANCELLED"
                                                 : "ACCESS_DENIED";
    EXPECT_EQ(test::failureCode(**answer), expected);
  }
}

TEST(WorkspaceGrants, RemovingRetiredFilesWaitsForIdleWork) {
  const auto root = test::makeTemporaryFolder("retired");
  const auto journal = std::make_shared<AutomationJournal>(root);
  test::WorkspaceHarness harness(journal);
  AutomationWorkspace& workspace = harness.workspace;
  workspace.recoveryRequired = false;
  // The first record belongs to a random grant and the second to the current one. Apart from the
  // key nothing else differs, so the grant decides which file is retired.
  test::awaitTask(harness.loop, journal->recordOperation(AutomationReceipt{
                                    "old", std::string(64, 'a'), "export_document", harness.now,
                                    AutomationValue::Object{}, Uuid::random()}));
  test::awaitTask(harness.loop, journal->recordOperation(AutomationReceipt{
                                    "new", std::string(64, 'a'), "export_document", harness.now,
                                    AutomationValue::Object{}, harness.grant}));

  // Sets the count by hand in place of real work. The refusal must come before any change, so
  // maintenance stays false and both files remain.
  workspace.active = 1;
  EXPECT_AUTOMATION_FAILURE(test::awaitTask(harness.loop, workspace.removeRetiredFiles()),
                            "DOCUMENT_BUSY",
                            "Wait for current assistant work to finish before removing retired "
                            "files.");
  EXPECT_FALSE(workspace.maintenance);
  EXPECT_EQ(test::folderNames(root).size(), 2u);

  workspace.active = 0;
  bool sawMaintenance = false;
  // Calls removeRetiredFiles and reads the flag before awaiting the returned task. This sees true
  // only if the flag is raised by the call itself, before the removal first suspends, so that no
  // work can slip in between. After completion the flag must be down again.
  auto removal = [&]() -> Task<> {
    Task<> running = workspace.removeRetiredFiles();
    sawMaintenance = workspace.maintenance;
    co_await std::move(running);
  };
  test::awaitTask(harness.loop, removal());
  EXPECT_TRUE(sawMaintenance);
  EXPECT_FALSE(workspace.maintenance);
  // The record of the current grant is all that is left; its file name is built from the grant and
  // the operation key.
  EXPECT_EQ(test::folderNames(root),
            std::set<std::string>{JournalFiles::recordKey(harness.grant, "new") +
                                  JournalFiles::operationSuffix});
}

TEST(WorkspaceGrants, ResolveDocumentChecksInOrder) {
  struct Row {
    const char* name;
    AutomationValue handle;  // null: the held document's own id
    bool owned;
    bool existing;
    bool edit;
    DocumentUse use;
    bool turnPage;
    // Null when the handle should resolve; otherwise the failure code to expect, with its message.
    const char* code;
    const char* message;
  };
  const char* const unavailableHandle =
      "This document handle is unavailable under the current connection grant.";
  // The first four rows have full access, so the handle alone causes their refusal. The
  // 16,385-character string is refused for its length before it is tried as a UUID; otherwise it
  // would get the same answer as "document-1". A malformed id and an unknown one share one
  // message. Owned documents can be edited with both access flags off, while the user's need
  // existing-document access to be read and edit access on top of it to be edited.
  const Row rows[] = {
      {"a number", 7, true, true, true, DocumentUse::read, false, "INVALID_ARGUMENT",
       "document_id must be a string."},
      {"too long", std::string(16'385, 'a'), true, true, true, DocumentUse::read, false,
       "LIMIT_EXCEEDED", "document_id is too long."},
      {"not a UUID", "document-1", true, true, true, DocumentUse::read, false, "SOURCE_UNAVAILABLE",
       unavailableHandle},
      {"unknown UUID", Uuid::random().string(), true, true, true, DocumentUse::read, false,
       "SOURCE_UNAVAILABLE", unavailableHandle},
      {"owned, for editing without access", nullptr, true, false, false, DocumentUse::edit, false,
       nullptr, nullptr},
      {"user's, read-only access, read", nullptr, false, true, false, DocumentUse::read, false,
       nullptr, nullptr},
      {"user's, read-only access, edit", nullptr, false, true, false, DocumentUse::edit, false,
       "ACCESS_DENIED",
       "Allow editing existing Quillmark images in Assistant Connections. Read-only access "
       "preserves the native image."},
      {"user's, no existing access", nullptr, false, false, false, DocumentUse::read, false,
       "ACCESS_DENIED", "Existing-document access has not been granted in Assistant Connections."},
      {"user's, edit access", nullptr, false, true, true, DocumentUse::edit, false, nullptr,
       nullptr},
      {"owned, after a page turn", nullptr, true, true, true, DocumentUse::read, true,
       "SOURCE_UNAVAILABLE",
       "This image/PDF page was replaced in the native editor. Obtain a newly authorized source "
       "handle."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    test::WorkspaceHarness harness;
    AutomationAccess access = test::fullAccess();
    access.existingDocuments = row.existing;
    access.editExistingDocuments = row.edit;
    // Has to come before hold, because a change of flags empties the document table and would turn
    // the later rows into unknown handles.
    harness.workspace.configure(access, harness.grant);
    const auto pdf = std::make_shared<const ImportedPDF>(QByteArray("%PDF-1.4"), 3);
    const auto model = test::makeDocument();
    // Puts page 1 of the PDF in place before the document is held, so that this page becomes the
    // handle's recorded source.
    model->pasteImage(ImageRef::make(test::solidImage(8, 6, Qt::white)), model->composition(),
                      ImportedPDFPage{pdf, 1}, std::nullopt, false, 1);
    harness.hold(model, row.owned);
    if (row.turnPage) {
      // Turns to page 2 of the same PDF object. The handle still records page 1, so it is refused
      // even though the document is owned, the access is full and the id is still in the table.
      model->showPDFPage(ImageRef::make(test::solidImage(8, 6, Qt::gray)), pdf, 2, 1);
      ASSERT_EQ(model->pdfPage()->number, 2);
    }
    // A null handle is replaced by the model's id, which does not exist yet when the table is
    // written.
    const AutomationValue::Object arguments{
        {"document_id", row.handle.isNull() ? AutomationValue(model->id().string()) : row.handle}};
    if (row.code) {
      EXPECT_AUTOMATION_FAILURE(harness.workspace.resolveDocument(arguments, row.use), row.code,
                                row.message);
    } else {
      const auto document = harness.workspace.resolveDocument(arguments, row.use);
      // Compares the shared model itself, so an equal-looking copy would not pass.
      EXPECT_EQ(document.model, model);
      EXPECT_EQ(document.owned, row.owned);
    }
  }
}

TEST(WorkspaceGrants, ReceiptsExpireJustAfterADay) {
  test::WorkspaceHarness harness;
  const double now = harness.now.secondsSinceReferenceDate;
  // An age of exactly 86,400 seconds is kept and 86,400.001 is dropped, the same inclusive limit
  // that documentReceipts applies to its list.
  harness.receipt("day", AutomationValue::Object{}, Date{now - 86'400});
  harness.receipt("older", AutomationValue::Object{}, Date{now - 86'400.001});
  // Dated 5,000 seconds ahead, so its age is negative. It must count as young, not as expired.
  harness.receipt("future", AutomationValue::Object{}, Date{now + 5'000});
  // The interrupted table holds entries of its own under the same keys, so expiry has to sweep
  // both. Keeping "day" there shows that the table is filtered by age and not simply emptied.
  harness.workspace.interrupted.insert_or_assign("older", harness.workspace.receipts.at("older"));
  harness.workspace.interrupted.insert_or_assign("day", harness.workspace.receipts.at("day"));
  // Removes aged receipts from the tables, whereas documentReceipts only leaves them out of what
  // it returns.
  harness.workspace.expireReceipts();
  EXPECT_TRUE(harness.workspace.receipts.contains("day"));
  EXPECT_TRUE(harness.workspace.receipts.contains("future"));
  EXPECT_FALSE(harness.workspace.receipts.contains("older"));
  EXPECT_TRUE(harness.workspace.interrupted.contains("day"));
  EXPECT_FALSE(harness.workspace.interrupted.contains("older"));
}

}  // namespace
}  // namespace quillmark
