/*
 * Switches a held PDF document between pages with set_document_page and checks what a switch
 * keeps, replaces and refuses. The plain fixture acquires a three-page PDF before each test; the
 * journaled one leaves that to the tests, which build a harness on a journal whose writes can be
 * made to fail. The isBusy and nativeView callbacks serve to change the document in the middle of
 * a call. After a refusal the tests look for what must not remain, such as a hold on the document,
 * a receipt under the key or a reserved page source.
 */
#include "ToolsTestSupport.h"
#include "app/automation/workspace/AutomationJournal.h"
#include "app/model/CaptureDocument.h"
#include "app/model/CaptureUndoManager.h"
#include "platform/tasks/MainThread.h"

#include <gtest/gtest.h>

namespace quillmark {
namespace {

using test::ToolsHarness;

// A held three-page PDF document showing page 1.
class DocumentPage : public ::testing::Test {
 protected:
  void SetUp() override { acquire(harness); }

  // Points id and model at the document acquired on the given harness. After a call with another
  // harness, version(), request() and switchTo() no longer fit, since they look id up in the
  // fixture's own harness; such tests pass their harness to version and build the arguments
  // themselves. A failed ASSERT leaves only this function, not the test that called it.
  void acquire(ToolsHarness& on) {
    const AutomationResponse acquired = on.acquireBytes(test::threePagePDF(), "pdf");
    ASSERT_FALSE(acquired.error) << acquired.error->message;
    id = *Uuid::parse(ToolsHarness::text(acquired, "document_id"));
    model = on.workspace.documents.at(id).model;
  }

  std::string version(ToolsHarness& on) { return on.workspace.documents.at(id).version(); }
  std::string version() { return version(harness); }

  // Takes the version at the moment it is called, so a request built before a switch is out of
  // date after it.
  AutomationValue::Object request(AutomationValue page, const std::string& key) {
    return {{"document_id", id.string()},
            {"expected_version", version()},
            {"idempotency_key", key},
            {"page", std::move(page)}};
  }
  AutomationResponse switchTo(int page, const std::string& key) {
    return harness.call("set_document_page", request(page, key));
  }

  ToolsHarness harness;
  Uuid id;
  std::shared_ptr<CaptureDocument> model;
};

TEST_F(DocumentPage, ThePageArgumentIsCheckedBeforeAnyLookup) {
  struct Case {
    std::optional<AutomationValue> page;
    std::string key, message;
  };
  // A page that is missing, not a number or outside the range gets the first message. 2.5 is
  // within the range and fails only for not being whole; an empty key shares that second message.
  const std::vector<Case> cases{
      {AutomationValue(0), "k", "page must be a finite number in the supported range."},
      {AutomationValue(10001), "k", "page must be a finite number in the supported range."},
      {AutomationValue("2"), "k", "page must be a finite number in the supported range."},
      {std::nullopt, "k", "page must be a finite number in the supported range."},
      {AutomationValue(2.5), "k", "Supply a nonempty key and an integer page."},
      {AutomationValue(2), "", "Supply a nonempty key and an integer page."},
  };
  for (const Case& c : cases) {
    // The document does not exist and the version is wrong, so a check of either that ran first
    // would give another message.
    AutomationValue::Object arguments{{"document_id", Uuid::random().string()},
                                      {"expected_version", "stale"},
                                      {"idempotency_key", c.key}};
    if (c.page) arguments["page"] = *c.page;
    const AutomationResponse response = harness.call("set_document_page", arguments);
    ASSERT_TRUE(response.error);
    EXPECT_EQ(response.error->message, c.message);
  }
}

TEST_F(DocumentPage, PagesBeyondThePDFAreRefusedAfterTheVersion) {
  // Page 99 does not exist either, so the answer shows that the version is checked first. The next
  // request uses the same key with another page and is not told that the key is taken: a refusal
  // leaves no receipt.
  AutomationValue::Object stale = request(99, "k");
  stale["expected_version"] = "stale";
  EXPECT_EQ(harness.call("set_document_page", stale).error->message,
            "Read the current PDF page before switching pages.");
  EXPECT_EQ(harness.call("set_document_page", request(4, "k")).error->message,
            "This document has no such PDF page.");

  // Even page 1 is refused for a document that was made from an image.
  auto& image = harness.hold(test::makeDocument());
  const AutomationResponse notPDF = harness.call(
      "set_document_page", AutomationValue::Object{{"document_id", image.model->id().string()},
                                                   {"expected_version", image.version()},
                                                   {"idempotency_key", "k"},
                                                   {"page", 1}});
  EXPECT_EQ(notPDF.error->message, "This document has no such PDF page.");
}

TEST_F(DocumentPage, ThePageShownIsInspectedWithoutAChange) {
  const std::string before = version();
  // Asked twice under one key. Had the first call left a receipt, the second would be a replay,
  // which carries no images; the one image each time shows a fresh inspection.
  for (int repeat = 0; repeat < 2; ++repeat) {
    const AutomationResponse response = switchTo(1, "same");
    ASSERT_FALSE(response.error) << response.error->message;
    EXPECT_FALSE(ToolsHarness::object(response).contains("status"));
    EXPECT_EQ(ToolsHarness::text(response, "version"), before);
    EXPECT_EQ(response.images.size(), 1u);
  }
  EXPECT_FALSE(harness.workspace.receipts.contains("same"));
  EXPECT_EQ(model->revision(), 0);
}

TEST_F(DocumentPage, SwitchingKeepsEachPagesEditsAndRekeysTheDocument) {
  Annotation mark = Annotation(Tool::rectangle, Point{10, 10}, Point{50, 50});
  model->addAnnotation(mark);
  const std::string beforeSwitch = version();
  // Only there to be dropped: a stage was prepared for the page that is about to go, and the check
  // below expects none to be left.
  harness.stage(harness.workspace.documents.at(id), "staged", harness.now);

  // Kept for the replay, which has to send the same arguments again, old version included. That it
  // succeeds shows that the key is looked up before the version is checked.
  const AutomationValue::Object toSecond = request(2, "to2");
  const AutomationResponse second = harness.call("set_document_page", toSecond);
  ASSERT_FALSE(second.error) << second.error->message;
  EXPECT_EQ(ToolsHarness::text(second, "status"), "page_changed");
  EXPECT_EQ(ToolsHarness::text(second, "version"), version());
  EXPECT_EQ(ToolsHarness::object(second).at("page"), AutomationValue(2));
  EXPECT_EQ(model->pdfPage()->number, 2);
  EXPECT_TRUE(model->annotations().empty());
  EXPECT_TRUE(harness.workspace.stages.empty());
  // The held entry's source must follow the page too, not only the model.
  EXPECT_TRUE(harness.workspace.documents.at(id).sourceIsCurrent());
  EXPECT_EQ(model->undo().undoActionName(), "Change PDF Page");

  // Versions from before the switch no longer match.
  AutomationValue::Object stale = request(1, "stale");
  stale["expected_version"] = beforeSwitch;
  EXPECT_EQ(test::failureCode(harness.call("set_document_page", stale)), "REVISION_CONFLICT");

  // The same key replays without images; other arguments are refused.
  const AutomationResponse replay = harness.call("set_document_page", toSecond);
  ASSERT_FALSE(replay.error);
  EXPECT_EQ(replay.result, second.result);
  EXPECT_TRUE(replay.images.empty());
  AutomationValue::Object toThird = toSecond;
  toThird["page"] = 3;
  EXPECT_EQ(harness.call("set_document_page", toThird).error->message,
            "This key identifies different arguments.");

  // Drawn on page 2. Going back must bring the rectangle alone, and returning to page 2 the circle
  // alone, each recognised by its id.
  Annotation other = Annotation(Tool::circle, Point{5, 5}, Point{20, 20});
  model->addAnnotation(other);
  ASSERT_FALSE(switchTo(1, "back").error);
  ASSERT_EQ(model->annotations().size(), 1u);
  EXPECT_EQ(model->annotations()[0].id, mark.id);
  ASSERT_FALSE(switchTo(2, "again").error);
  ASSERT_EQ(model->annotations().size(), 1u);
  EXPECT_EQ(model->annotations()[0].id, other.id);
}

TEST_F(DocumentPage, NativeReplacementsWhileRenderingOrPreparing) {
  struct Case {
    bool whileRendering;
    std::string message;
  };
  for (const Case& c : {Case{true, "The PDF changed while rendering the requested page."},
                        Case{false, "The PDF changed while preparing the page."}}) {
    ToolsHarness local;
    acquire(local);
    // The callbacks hold the live document through this copy and not through the fixture, whose
    // model is replaced by the next acquire.
    const auto live = model;
    // Pastes an image over the PDF page, as a native replacement would, so the document is no
    // longer the one the call started from.
    const auto replace = [live] {
      live->pasteImage(ImageRef::make(test::solidImage(9, 9, Qt::red)), live->composition(),
                       std::nullopt, std::nullopt, false, 1);
    };
    // isBusy is asked right before the render starts; the candidate's
    // inspection asks for the candidate's native view.
    if (c.whileRendering) {
      // Only the first question pastes; the answer is false each time, so the call is not stopped
      // for being busy. The counter lives in the closure, which is why the lambda is mutable.
      local.workspace.isBusy = [replace, calls = 0](const CaptureDocument&) mutable {
        if (calls++ == 0) replace();
        return false;
      };
    } else {
      local.workspace.nativeView = [replace, live](const CaptureDocument& shown) {
        // Compared by address: a question about the live document is left alone, and one about any
        // other object is taken as the candidate's.
        if (&shown != live.get()) replace();
        return std::optional<AutomationValue>();
      };
    }
    const AutomationResponse response = local.call(
        "set_document_page", AutomationValue::Object{{"document_id", id.string()},
                                                     {"expected_version", version(local)},
                                                     {"idempotency_key", "k"},
                                                     {"page", 2}});
    ASSERT_TRUE(response.error);
    EXPECT_EQ(response.error->code, "REVISION_CONFLICT");
    EXPECT_EQ(response.error->message, c.message);
    EXPECT_FALSE(live->isAutomationCommitting());
    EXPECT_FALSE(local.workspace.receipts.contains("k"));
  }
}

TEST_F(DocumentPage, ABusyEditorIsWaitedFor) {
  harness.workspace.isBusy = [](const CaptureDocument&) { return true; };
  const AutomationResponse response = switchTo(2, "k");
  // The editor never becomes free here, so the call ends in a retryable refusal and page 1 stays.
  ASSERT_TRUE(response.error);
  EXPECT_EQ(response.error->code, "DOCUMENT_BUSY");
  EXPECT_TRUE(response.error->retryable);
  EXPECT_EQ(model->pdfPage()->number, 1);
}

class JournaledDocumentPage : public DocumentPage {
 protected:
  // Empty on purpose: the inherited harness has no journal, so nothing is acquired on it. Each
  // test acquires on a local harness instead.
  void SetUp() override {}

  std::filesystem::path root = test::makeTemporaryFolder("page") / "AssistantWorkspace";
  std::function<void(AutomationJournal::WriteBoundary)> fault;
  // Declared after root and fault because its initialiser uses the first and its hook reads the
  // second. The hook looks fault up at each write, so tests can set or clear it later.
  std::shared_ptr<AutomationJournal> journal =
      std::make_shared<AutomationJournal>(root, [this](AutomationJournal::WriteBoundary boundary) {
        if (fault) fault(boundary);
      });
};

TEST_F(JournaledDocumentPage, AnUncertainSaveStillSwitchesAndReplays) {
  ToolsHarness local(journal);
  local.workspace.recoveryRequired = false;
  acquire(local);
  // The pages look alike, so the page's source is stored already: the first
  // write from here is the document record.
  int writes = 0;
  // Set after the acquire, whose own writes are therefore not counted. The counter moves only at
  // afterRename, since && skips the second half otherwise, and only the first such moment throws.
  fault = [&writes](AutomationJournal::WriteBoundary boundary) {
    if (boundary == AutomationJournal::WriteBoundary::afterRename && writes++ == 0) {
      throw std::runtime_error("not durable");
    }
  };
  const AutomationValue::Object arguments{{"document_id", id.string()},
                                          {"expected_version", version(local)},
                                          {"idempotency_key", "k"},
                                          {"page", 3}};
  // The record has its new name by the time the fault strikes, so the switch has to be carried
  // through although the answer is an error. Page, hold and receipt are then as after a plain
  // success.
  const AutomationResponse uncertain = local.call("set_document_page", arguments);
  ASSERT_TRUE(uncertain.error);
  EXPECT_EQ(uncertain.error->code, "STORAGE_UNCERTAIN");
  EXPECT_EQ(model->pdfPage()->number, 3);
  EXPECT_FALSE(model->isAutomationCommitting());
  fault = nullptr;
  // Sends the version from before the switch and is still answered, because the receipt is found
  // by its key.
  const AutomationResponse replay = local.call("set_document_page", arguments);
  ASSERT_FALSE(replay.error) << replay.error->message;
  EXPECT_EQ(ToolsHarness::text(replay, "status"), "page_changed");

  // The record names the new page, its source and the receipt.
  const auto record = decodeRecord<AutomationStoredDocument>(
      QByteArray::fromStdString(test::fileText(root / JournalFiles::documentFileName(id))));
  EXPECT_EQ(record.archive.pdfPageNumber, 3);
  EXPECT_EQ(record.sourceHash, local.workspace.documents.at(id).sourceHash);
  EXPECT_EQ(record.receipts.back().key, "k");
}

TEST_F(JournaledDocumentPage, AFailedSaveChangesNothing) {
  ToolsHarness local(journal);
  local.workspace.recoveryRequired = false;
  acquire(local);
  const std::string before = version(local);
  int writes = 0;
  fault = [&writes](AutomationJournal::WriteBoundary boundary) {
    if (boundary == AutomationJournal::WriteBoundary::beforeRename && writes++ == 0) {
      throw std::runtime_error("disk full");
    }
  };
  // Here the fault strikes before the rename, so no record of the switch exists and the live
  // document must keep its page and version, with the key unused.
  const AutomationResponse failed =
      local.call("set_document_page", AutomationValue::Object{{"document_id", id.string()},
                                                              {"expected_version", before},
                                                              {"idempotency_key", "k"},
                                                              {"page", 2}});
  ASSERT_TRUE(failed.error);
  EXPECT_EQ(model->pdfPage()->number, 1);
  EXPECT_FALSE(model->isAutomationCommitting());
  EXPECT_EQ(version(local), before);
  EXPECT_FALSE(local.workspace.receipts.contains("k"));
}

TEST_F(JournaledDocumentPage, AGrantRevokedDuringTheSaveStillSwitchesTheLiveDocument) {
  ToolsHarness local(journal);
  local.workspace.recoveryRequired = false;
  acquire(local);
  const Uuid otherGrant = Uuid::random();
  int writes = 0;
  fault = [&](AutomationJournal::WriteBoundary boundary) {
    if (boundary == AutomationJournal::WriteBoundary::beforeRename && writes++ == 0) {
      // Changes the grant while the record is being written, with the access left as it was. The
      // workspace is reached through the main thread, as the hook may run on another one.
      runOnMainThread([&] { local.workspace.configure(local.workspace.access, otherGrant); });
    }
  };
  const AutomationValue::Object arguments{{"document_id", id.string()},
                                          {"expected_version", version(local)},
                                          {"idempotency_key", "k"},
                                          {"page", 2}};
  // Filled only if setDocumentPage returns, so the assertion below also catches a call that threw
  // or never finished.
  std::optional<AutomationToolResult> result;
  // A coroutine lambda reads its captures from the closure object, so body is a named local that
  // outlives the loop's run.
  auto body = [&]() -> Task<> {
    result = co_await setDocumentPage(local.workspace, arguments, local.grant, CancellationToken());
  };
  startTask(body);
  local.loop.runUntilIdle();
  ASSERT_TRUE(result);
  // The record was already on its way under the old grant, so the live document switches to match
  // it.
  EXPECT_EQ(model->pdfPage()->number, 2);
  EXPECT_FALSE(model->isAutomationCommitting());
  // Nothing is filed under the new grant.
  EXPECT_TRUE(local.workspace.documents.empty());
  EXPECT_TRUE(local.workspace.receipts.empty());
}

TEST_F(JournaledDocumentPage, EveryFailureAfterStoringThePageReturnsItsReservation) {
  enum class Failure { preparing, busy, save };
  for (const Failure failure : {Failure::preparing, Failure::busy, Failure::save}) {
    const auto folder = test::makeTemporaryFolder("reservation") / "AssistantWorkspace";
    // Each round has its own folder and journal, so files and reservations from one failure cannot
    // affect the count of the next. The hook still goes through the fixture's fault.
    const auto own = std::make_shared<AutomationJournal>(
        folder, [this](AutomationJournal::WriteBoundary boundary) {
          if (fault) fault(boundary);
        });
    fault = nullptr;
    ToolsHarness local(own);
    local.workspace.recoveryRequired = false;
    // A page of its own size, so that its source is a file of its own.
    const AutomationResponse acquired =
        local.acquireBytes(test::makePDF({{}, {300, 200, 0}}), "pdf");
    ASSERT_FALSE(acquired.error) << acquired.error->message;
    id = *Uuid::parse(ToolsHarness::text(acquired, "document_id"));
    model = local.workspace.documents.at(id).model;
    const auto live = model;
    int calls = 0;
    switch (failure) {
      case Failure::preparing:
        local.workspace.nativeView = [live](const CaptureDocument& shown) {
          // Changes the live document while the candidate is being inspected, which makes the call
          // refuse during preparation.
          if (&shown != live.get()) live->markChanged();
          return std::optional<AutomationValue>();
        };
        break;
      case Failure::busy:
        // The first question, before the render, is answered with false so that the call goes on;
        // each later one gets true and stops it once the page's source has been stored.
        local.workspace.isBusy = [&calls](const CaptureDocument&) { return calls++ > 0; };
        break;
      case Failure::save:
        // The page's source is written first, then the record fails.
        fault = [&calls](AutomationJournal::WriteBoundary boundary) {
          // Counts from 0 at beforeRename alone, so 0 is the source and 1 the record.
          if (boundary == AutomationJournal::WriteBoundary::beforeRename && calls++ == 1) {
            throw std::runtime_error("disk full");
          }
        };
        break;
    }
    const AutomationResponse response = local.call(
        "set_document_page", AutomationValue::Object{{"document_id", id.string()},
                                                     {"expected_version", version(local)},
                                                     {"idempotency_key", "k"},
                                                     {"page", 2}});
    ASSERT_TRUE(response.error) << int(failure);
    // The save case's hook refers to this round's calls, so it must not outlive the round, and the
    // cleanup below must run without a fault.
    fault = nullptr;
    // Asserted before the cleanup, as a page source that was never written would let the last
    // check pass without proving anything.
    ASSERT_EQ(test::folderNames(folder).size(), 3u) << int(failure);  // two sources, one record
    test::awaitTask(local.loop, own->removeOrphanedSources());
    // Only the record's own source is left: the page's was no longer reserved.
    std::size_t sources = 0;
    // Adds 1 for each name that ends in .png. A reservation still held would protect the page's
    // source from the cleanup and make the total 2.
    for (const auto& name : test::folderNames(folder)) sources += name.ends_with(".png");
    EXPECT_EQ(sources, 1u) << int(failure);
  }
}

}  // namespace
}  // namespace quillmark
