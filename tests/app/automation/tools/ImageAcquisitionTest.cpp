/*
 * Drives the acquire_image tool through a test workspace and checks both the answer and what stays
 * behind in the documents, receipts and pending keys. Inline bytes become a new owned document
 * with a receipt, so repeating the key replays the result, while the id of a held document
 * inspects that document again and keeps no receipt. A clean copy makes a new document out of a
 * held one. Where a test has to interfere midway, it starts the request and steps the loop by
 * hand. The last two tests add a journal on disk, which can be made to fail after a rename.
 */
#include "ToolsTestSupport.h"
#include "app/automation/native/AutomationNative.h"
#include "app/automation/workspace/AutomationJournal.h"
#include "app/model/CaptureDocument.h"
#include "app/render/PNGCompression.h"
#include "platform/coding/Sha256.h"

#include <gtest/gtest.h>

namespace quillmark {
namespace {

using test::ToolsHarness;

// Built on first use and shared by reference afterwards. The width of 64 is checked again in the
// acquired document.
const QImage& smallImage() {
  static const QImage image = test::solidImage(64, 48, Qt::darkCyan);
  return image;
}

std::string smallBase64() {
  return test::base64(test::pngBytes(smallImage()));
}

// Each row is one request that must be refused, and the message shows which check answered when
// several could have. The rows thus pin the order of the checks as well as their wording.
TEST(ImageAcquisition, RefusedRequests) {
  struct Case {
    AutomationValue::Object arguments;
    // An empty message means that only the code is compared, for failures whose text comes from
    // decoding or rendering.
    std::string code, message;
  };
  const std::string png = smallBase64();
  const std::string pdf = test::base64(test::threePagePDF());
  // Some rows sit right at a limit. Pages 0 and 10001 fail the range, while 2.5 lies inside it and
  // fails only as a fraction. The line break goes in after 8 characters, on a boundary of four, so
  // it is refused for being there at all. The "*" replaces a character and keeps the length valid.
  // A text of 28,000,001 characters is one too long, while 28,000,000 decodes to 21,000,000 zero
  // bytes and fails later.
  const std::vector<Case> cases{
      {{}, "INVALID_ARGUMENT", "idempotency_key must be a string."},
      {{{"idempotency_key", ""}, {"image_base64", png}},
       "INVALID_ARGUMENT",
       "idempotency_key must not be empty."},
      {{{"idempotency_key", "k"}},
       "INVALID_ARGUMENT",
       "Supply exactly one of source or image_base64."},
      {{{"idempotency_key", "k"}, {"source", "clipboard"}, {"image_base64", png}},
       "INVALID_ARGUMENT",
       "Supply exactly one of source or image_base64."},
      // A null source is a source all the same.
      {{{"idempotency_key", "k"}, {"source", nullptr}, {"image_base64", png}},
       "INVALID_ARGUMENT",
       "Supply exactly one of source or image_base64."},
      {{{"idempotency_key", "k"}, {"source", nullptr}},
       "INVALID_ARGUMENT",
       "source must be a string."},
      {{{"idempotency_key", "k"}, {"image_base64", png}, {"clean_copy", "yes"}},
       "INVALID_ARGUMENT",
       "clean_copy must be a boolean."},
      {{{"idempotency_key", "k"}, {"source", "clipboard"}, {"clean_copy", true}},
       "INVALID_ARGUMENT",
       "clean_copy requires an existing document source, without page/rect."},
      {{{"idempotency_key", "k"}, {"source", "capture:A"}, {"clean_copy", true}},
       "INVALID_ARGUMENT",
       "clean_copy requires an existing document source, without page/rect."},
      {{{"idempotency_key", "k"}, {"image_base64", png}, {"clean_copy", true}},
       "INVALID_ARGUMENT",
       "clean_copy requires an existing document source, without page/rect."},
      {{{"idempotency_key", "k"}, {"source", "existing:A"}, {"clean_copy", true}, {"page", 1}},
       "INVALID_ARGUMENT",
       "clean_copy requires an existing document source, without page/rect."},
      {{{"idempotency_key", "k"}, {"image_base64", pdf}, {"page", 0}},
       "INVALID_ARGUMENT",
       "page must be a finite number in the supported range."},
      {{{"idempotency_key", "k"}, {"image_base64", pdf}, {"page", 10001}},
       "INVALID_ARGUMENT",
       "page must be a finite number in the supported range."},
      {{{"idempotency_key", "k"}, {"image_base64", pdf}, {"page", 2.5}},
       "INVALID_ARGUMENT",
       "page must be an integer."},
      // 10000 passes the reader and fails in the page rendering.
      {{{"idempotency_key", "k"}, {"image_base64", pdf}, {"page", 10000}}, "OPERATION_FAILED", ""},
      {{{"idempotency_key", "k"}, {"image_base64", pdf}, {"page", 99}}, "OPERATION_FAILED", ""},
      {{{"idempotency_key", "k"}, {"image_base64", png}, {"page", 1}},
       "INVALID_ARGUMENT",
       "page is only valid for PDFs."},
      {{{"idempotency_key", "k"},
        {"image_base64", png},
        {"rect", AutomationValue::Array{0, 0, 1, 1}}},
       "INVALID_ARGUMENT",
       "rect is only valid for a display source."},
      {{{"idempotency_key", "k"},
        {"source", "clipboard"},
        {"rect", AutomationValue::Array{0, 0, 1, 1}}},
       "INVALID_ARGUMENT",
       "rect is only valid for a display source."},
      {{{"idempotency_key", "k"},
        {"source", "existing:A"},
        {"rect", AutomationValue::Array{0, 0, 1, 1}}},
       "INVALID_ARGUMENT",
       "rect is only valid for a display source."},
      {{{"idempotency_key", "k"},
        {"source", "capture:A"},
        {"rect", AutomationValue::Array{0, 0, 1}}},
       "INVALID_ARGUMENT",
       "Regions must be [x,y,width,height]."},
      {{{"idempotency_key", "k"}, {"source", Uuid::random().string()}},
       "SOURCE_UNAVAILABLE",
       "This source handle is unavailable. No screenshot was substituted."},
      {{{"idempotency_key", "k"}, {"source", "window 5"}},
       "SOURCE_UNAVAILABLE",
       "This source handle is unavailable. No screenshot was substituted."},
      // Without a bridge no native source is available.
      {{{"idempotency_key", "k"}, {"source", "capture:A"}},
       "ACCESS_DENIED",
       "Grant capture access in Assistant Connections."},
      {{{"idempotency_key", "k"}, {"source", "existing:A"}},
       "ACCESS_DENIED",
       "Grant existing-document access in Assistant Connections."},
      {{{"idempotency_key", "k"}, {"source", "clipboard"}},
       "ACCESS_DENIED",
       "Grant clipboard access in Assistant Connections."},
      {{{"idempotency_key", "k"}, {"image_base64", 12}},
       "INVALID_ARGUMENT",
       "Supply valid bounded image/PDF bytes."},
      {{{"idempotency_key", "k"}, {"image_base64", png.substr(0, 8) + "\n" + png.substr(8)}},
       "INVALID_ARGUMENT",
       "Supply valid bounded image/PDF bytes."},
      {{{"idempotency_key", "k"}, {"image_base64", "*" + png.substr(1)}},
       "INVALID_ARGUMENT",
       "Supply valid bounded image/PDF bytes."},
      {{{"idempotency_key", "k"}, {"image_base64", ""}},
       "INVALID_ARGUMENT",
       "Supply valid bounded image/PDF bytes."},
      {{{"idempotency_key", "k"}, {"image_base64", std::string(28'000'001, 'A')}},
       "INVALID_ARGUMENT",
       "Supply valid bounded image/PDF bytes."},
      // At the bound the text is decoded: zero bytes are no image.
      {{{"idempotency_key", "k"}, {"image_base64", std::string(28'000'000, 'A')}},
       "OPERATION_FAILED",
       ""},
  };
  for (const Case& c : cases) {
    // A new workspace for each row lets them all use the key "k" and makes the checks for
    // leftovers apply to that row alone.
    ToolsHarness harness;
    const AutomationResponse response = harness.call("acquire_image", c.arguments);
    ASSERT_TRUE(response.error) << c.message;
    EXPECT_EQ(response.error->code, c.code) << c.message;
    if (!c.message.empty()) {
      EXPECT_EQ(response.error->message, c.message);
    }
    // Nothing is left behind by a refusal.
    EXPECT_TRUE(harness.workspace.pending.empty()) << c.message;
    EXPECT_TRUE(harness.workspace.documents.empty()) << c.message;
    EXPECT_TRUE(harness.workspace.receipts.empty()) << c.message;
  }
}

// Takes one key through its whole life: the first result, a replay, a clash with other arguments,
// and expiry.
TEST(ImageAcquisition, BytesBecomeAnOwnedDocumentWhoseKeyReplays) {
  ToolsHarness harness;
  const AutomationResponse first = harness.acquireBytes(test::pngBytes(smallImage()), "k");
  ASSERT_FALSE(first.error) << first.error->message;
  EXPECT_EQ(first.images.size(), 1u);
  // The answer carries the id as text, while the workspace is keyed by the parsed value.
  const std::optional<Uuid> id = Uuid::parse(ToolsHarness::text(first, "document_id"));
  ASSERT_TRUE(id);
  ASSERT_TRUE(harness.workspace.documents.contains(*id));
  const auto& document = harness.workspace.documents.at(*id);
  EXPECT_TRUE(document.owned);
  EXPECT_EQ(ToolsHarness::text(first, "version"), document.version());
  // Without a journal the hash is the PNG's own.
  auto png = PNGCompression::pngData(document.model->image().image());
  // The expected hash is taken over PNG data made again from the document's own image, not over
  // the bytes that were sent.
  EXPECT_EQ(document.sourceHash, sha256Hex(*png).toStdString());
  EXPECT_EQ(ToolsHarness::text(first, "source_hash"), document.sourceHash);
  EXPECT_EQ(ToolsHarness::object(first).at("source_width"), AutomationValue(64));
  EXPECT_TRUE(harness.workspace.pending.empty());

  // The image is encoded anew for this call, so the replay depends on the encoder giving the same
  // bytes for the same image.
  const AutomationResponse replay = harness.acquireBytes(test::pngBytes(smallImage()), "k");
  ASSERT_FALSE(replay.error);
  EXPECT_EQ(replay.result, first.result);
  // A replay repeats the structured result but not the picture. The tests below use this to tell a
  // replay from a new inspection.
  EXPECT_TRUE(replay.images.empty());
  EXPECT_EQ(harness.workspace.documents.size(), 1u);

  // Another image under the same key must neither replay the old result nor add a document.
  const AutomationResponse other =
      harness.acquireBytes(test::pngBytes(test::solidImage(5, 5, Qt::red)), "k");
  ASSERT_TRUE(other.error);
  EXPECT_EQ(other.error->message, "This idempotency key already identifies different arguments.");

  // Still retained a second past its lifetime (intake would drop it first).
  harness.now = Date{harness.now.secondsSinceReferenceDate + 86'401};
  // Calls the tool directly because a request through the harness passes intake, which would drop
  // the receipt before the tool could see it. The clock has moved 86,401 seconds, one more than
  // the 24 * 60 * 60 = 86,400 of a day. An expired key is refused and not run again, since
  // repeating a capture could yield a different image.
  EXPECT_AUTOMATION_FAILURE(
      test::awaitTask(harness.loop,
                      acquireImage(harness.workspace,
                                   {{"image_base64", test::base64(test::pngBytes(smallImage()))},
                                    {"idempotency_key", "k"}},
                                   harness.grant, {})),
      "OPERATION_EXPIRED",
      "The retained acquisition expired. Do not automatically repeat a capture.");
}

// A key whose earlier request was lost and a key whose request is still running are both refused,
// but only the second may simply be tried again.
TEST(ImageAcquisition, KeysInterruptedOrRunningAreRefused) {
  ToolsHarness harness;
  // Sets up a request that never finished. Its outcome is unknown, so the key is neither replayed
  // nor run afresh.
  harness.workspace.interrupted.insert_or_assign(
      "lost", AutomationReceipt{"lost", "f", "acquire_image", harness.now, {}, harness.grant});
  const AutomationResponse lost = harness.acquireBytes(test::pngBytes(smallImage()), "lost");
  ASSERT_TRUE(lost.error);
  EXPECT_EQ(lost.error->code, "REQUEST_INTERRUPTED");

  // Puts the key in by hand, as if another request were still working under it.
  harness.workspace.pending.insert("busy");
  const AutomationResponse busy = harness.acquireBytes(test::pngBytes(smallImage()), "busy");
  ASSERT_TRUE(busy.error);
  EXPECT_EQ(busy.error->code, "DOCUMENT_BUSY");
  EXPECT_TRUE(busy.error->retryable);
  // The refused request must not clear a pending key that it did not add, or a third request could
  // run beside the first.
  EXPECT_TRUE(harness.workspace.pending.contains("busy"));
}

// Without a page argument the first page is shown. Pages count from 1, so 3 is the last page of
// this PDF.
TEST(ImageAcquisition, PDFBytesShowTheRequestedPage) {
  struct Case {
    std::optional<int> page;
    int shown;
  };
  for (const Case& c : {Case{std::nullopt, 1}, Case{3, 3}, Case{1, 1}}) {
    ToolsHarness harness;
    AutomationValue::Object extra;
    // The member is left out altogether when no page is given, so the first case tests the default
    // and not a null value.
    if (c.page) extra["page"] = *c.page;
    const AutomationResponse response = harness.acquireBytes(test::threePagePDF(), "k", extra);
    ASSERT_FALSE(response.error) << response.error->message;
    EXPECT_EQ(ToolsHarness::object(response).at("page"), AutomationValue(c.shown));
    EXPECT_EQ(ToolsHarness::object(response).at("page_count"), AutomationValue(3));
  }
}

// The limit applies to adding documents. Looking at one already held, even with the workspace
// full, adds nothing and is allowed.
TEST(ImageAcquisition, TheNinthDocumentIsRefusedButAHeldOneIsInspectedAgain) {
  ToolsHarness harness;
  // Eight documents fill the workspace, so the next acquisition is the ninth.
  for (int index = 0; index < 8; ++index) harness.hold(test::makeDocument());
  const AutomationResponse ninth = harness.acquireBytes(test::pngBytes(smallImage()), "k");
  ASSERT_TRUE(ninth.error);
  EXPECT_EQ(ninth.error->message,
            "Release an unused assistant document before acquiring another image.");
  // The refusal also releases the key, so the caller can use it again after giving up a document.
  EXPECT_TRUE(harness.workspace.pending.empty());

  const Uuid held = harness.workspace.documents.begin()->first;
  const AutomationValue::Object again{{"source", held.string()}, {"idempotency_key", "again"}};
  const AutomationResponse inspected = harness.call("acquire_image", again);
  ASSERT_FALSE(inspected.error) << inspected.error->message;
  EXPECT_EQ(ToolsHarness::text(inspected, "document_id"), held.string());
  EXPECT_EQ(inspected.images.size(), 1u);
  // No receipt: the same key inspects again instead of replaying.
  EXPECT_FALSE(harness.workspace.receipts.contains("again"));
  // The second call brings an image again, which a replay would not.
  EXPECT_EQ(harness.call("acquire_image", again).images.size(), 1u);

  // A clean copy adds a document, which the limit refuses.
  AutomationValue::Object copy = again;
  // The source is the same held document that was just inspected without trouble. Only clean_copy
  // turns the request into one that needs a free place.
  copy["clean_copy"] = true;
  copy["idempotency_key"] = "copy";
  EXPECT_EQ(test::failureCode(harness.call("acquire_image", copy)), "LIMIT_EXCEEDED");
}

// A held document can change its source in two ways. Moving to another page of the same PDF is
// followed, while putting in a different image is refused until the caller acquires it explicitly.
TEST(ImageAcquisition, HeldDocumentsAfterAReplacementOrAPageSwitch) {
  ToolsHarness harness;
  // A held PDF document whose editor switched to another page of the same PDF.
  const AutomationResponse acquired = harness.acquireBytes(test::threePagePDF(), "pdf");
  ASSERT_FALSE(acquired.error) << acquired.error->message;
  const Uuid id = *Uuid::parse(ToolsHarness::text(acquired, "document_id"));
  const auto model = harness.workspace.documents.at(id).model;
  // The switch below passes on this same source, so the document still belongs to the PDF it was
  // acquired from.
  const auto pdf = model->pdfPage()->source;
  ImportedImage page2 = *ImportedImage::fromPDF(pdf, 2);
  // Changes the page on the model directly, as the editor would, so the workspace's record still
  // describes page 1 until the next request.
  model->showPDFPage(ImageRef::make(page2.image), pdf, 2, 2);
  const AutomationResponse rebased = harness.call(
      "acquire_image", AutomationValue::Object{{"source", id.string()}, {"idempotency_key", "r"}});
  ASSERT_FALSE(rebased.error) << rebased.error->message;
  EXPECT_EQ(ToolsHarness::text(rebased, "document_id"), id.string());
  EXPECT_EQ(ToolsHarness::object(rebased).at("page"), AutomationValue(2));
  // The id stays but the incarnation changes, which tells a caller that what it knew of the
  // earlier page no longer applies.
  EXPECT_NE(ToolsHarness::text(rebased, "incarnation"),
            ToolsHarness::text(acquired, "incarnation"));
  // The record now matches the page on show, and the document was updated in place, with no second
  // one added.
  EXPECT_TRUE(harness.workspace.documents.at(id).sourceIsCurrent());
  EXPECT_EQ(harness.workspace.documents.size(), 1u);

  // An image replaced natively is not re-based.
  model->pasteImage(ImageRef::make(smallImage()), model->composition(), std::nullopt, std::nullopt,
                    false, 1);
  // The id still names a held document, but its image no longer comes from the PDF. Answering as
  // before would pass off the pasted image as the original source.
  const AutomationResponse replaced = harness.call(
      "acquire_image", AutomationValue::Object{{"source", id.string()}, {"idempotency_key", "x"}});
  ASSERT_TRUE(replaced.error);
  EXPECT_EQ(replaced.error->message,
            "The original source was replaced. Acquire the new image explicitly.");
  // The source is still the replaced one, yet the message is about page and rect, so those
  // arguments are refused before the source is compared.
  const AutomationResponse withPage = harness.call(
      "acquire_image",
      AutomationValue::Object{{"source", id.string()}, {"idempotency_key", "y"}, {"page", 1}});
  ASSERT_TRUE(withPage.error);
  EXPECT_EQ(withPage.error->message, "page/rect cannot replace an existing document's source.");
}

// A clean copy leaves the held document where it is and adds another with its own id, so the
// workspace ends up with two.
TEST(ImageAcquisition, ACleanCopyIsANewOwnedDocument) {
  ToolsHarness harness;
  auto& held = harness.hold(test::makeDocument(), false);
  const AutomationResponse copy =
      harness.call("acquire_image", AutomationValue::Object{{"source", held.model->id().string()},
                                                            {"idempotency_key", "c"},
                                                            {"clean_copy", true}});
  ASSERT_FALSE(copy.error) << copy.error->message;
  const Uuid id = *Uuid::parse(ToolsHarness::text(copy, "document_id"));
  EXPECT_NE(id, held.model->id());
  EXPECT_TRUE(harness.workspace.documents.at(id).owned);
  EXPECT_EQ(harness.workspace.documents.size(), 2u);
}

// Storing the source takes time, and the document can be edited meanwhile. The copy must then be
// given up, since it would no longer match the document.
TEST(ImageAcquisition, ANativeEditWhileTheSourceIsStoredRegistersNothing) {
  ToolsHarness harness;
  auto& held = harness.hold(test::makeDocument());
  // Keeps its own pointer to the model, so the later edit does not go through the reference into
  // the workspace.
  const auto model = held.model;
  // Started and not called, because a call would run to its end and leave no moment for the edit.
  auto answer =
      harness.start("acquire_image", AutomationValue::Object{{"source", model->id().string()},
                                                             {"idempotency_key", "c"},
                                                             {"clean_copy", true}});
  // The key becomes pending in the same step that starts storing the source.
  while (!harness.workspace.pending.contains("c") && harness.loop.step()) {
  }
  // The loop above also ends when there is no work left. This makes sure that it stopped because
  // the key became pending.
  ASSERT_TRUE(harness.workspace.pending.contains("c"));
  // Marking the model as changed is enough to count as an edit. The picture itself need not
  // differ.
  model->markChanged();
  harness.loop.runUntilIdle();
  ASSERT_TRUE(answer->has_value());
  ASSERT_TRUE((*answer)->error);
  EXPECT_EQ((*answer)->error->message,
            "The existing image changed while acquiring it. Request a fresh source.");
  // Only the original document remains, and the key is free again although the failure came after
  // the work had begun.
  EXPECT_EQ(harness.workspace.documents.size(), 1u);
  EXPECT_TRUE(harness.workspace.pending.empty());
}

// Gives the tests a journal in a temporary folder that can fail at one chosen write. The journal's
// hook reads the members above it through this, so a test can switch the failure on and off while
// the journal is in use.
class JournaledAcquisition : public ::testing::Test {
 protected:
  std::filesystem::path root = test::makeTemporaryFolder("acquire") / "AssistantWorkspace";
  // The document record is the write after the source's.
  bool failAfterRename = false;
  // Counts only while failAfterRename is set, because && skips the increment otherwise. The first
  // rename then sees 0 and passes, the second sees 1 and throws, and later ones pass again.
  int writes = 0;
  std::shared_ptr<AutomationJournal> journal =
      std::make_shared<AutomationJournal>(root, [this](AutomationJournal::WriteBoundary boundary) {
        // Failing after the rename leaves the new file in place, which makes the save uncertain
        // and not plainly failed.
        if (boundary != AutomationJournal::WriteBoundary::afterRename) return;
        if (failAfterRename && writes++ == 1) throw std::runtime_error("not durable");
      });
};

// One acquisition writes two files: the source, named by its hash, and the document record, which
// refers to that hash and carries the receipt.
TEST_F(JournaledAcquisition, TheRecordKeepsTheSourceAndTheReceipt) {
  ToolsHarness harness(journal);
  // Cleared by hand, since this test runs no recovery over the journal before its first request.
  harness.workspace.recoveryRequired = false;
  const AutomationResponse response = harness.acquireBytes(test::pngBytes(smallImage()), "k");
  ASSERT_FALSE(response.error) << response.error->message;
  const Uuid id = *Uuid::parse(ToolsHarness::text(response, "document_id"));
  const std::string hash = harness.workspace.documents.at(id).sourceHash;
  EXPECT_TRUE(std::filesystem::exists(root / JournalFiles::sourceFileName(hash)));
  // Decoded from the file and not taken from the workspace, so the checks below cover what was
  // really saved.
  const auto record = decodeRecord<AutomationStoredDocument>(
      QByteArray::fromStdString(test::fileText(root / JournalFiles::documentFileName(id))));
  EXPECT_EQ(record.sourceHash, hash);
  EXPECT_EQ(record.owned, true);
  EXPECT_EQ(record.grantID, harness.grant);
  ASSERT_EQ(record.receipts.size(), 1u);
  EXPECT_EQ(record.receipts[0].key, "k");
  // The saved receipt holds the very result that was answered, so the record has what a replay of
  // the key needs.
  EXPECT_EQ(record.receipts[0].result, *response.result);
}

// When the save cannot be confirmed, the caller gets an error but the document and its receipt are
// kept. Dropping them would make a retry acquire the image a second time.
TEST_F(JournaledAcquisition, AnUncertainSaveStillRegistersAndReplays) {
  ToolsHarness harness(journal);
  harness.workspace.recoveryRequired = false;
  // Set before the request, so the write of the source passes and that of the document record
  // throws.
  failAfterRename = true;
  const AutomationResponse uncertain = harness.acquireBytes(test::pngBytes(smallImage()), "k");
  ASSERT_TRUE(uncertain.error);
  EXPECT_EQ(uncertain.error->code, "STORAGE_UNCERTAIN") << uncertain.error->message;
  EXPECT_EQ(harness.workspace.documents.size(), 1u);
  failAfterRename = false;
  const AutomationResponse replay = harness.acquireBytes(test::pngBytes(smallImage()), "k");
  ASSERT_FALSE(replay.error) << replay.error->message;
  // No picture comes back, so this is the stored result and not a second acquisition.
  EXPECT_TRUE(replay.images.empty());
  // The first answer was an error, so it is the replay that tells the caller the id of the
  // registered document.
  EXPECT_EQ(ToolsHarness::text(replay, "document_id"),
            harness.workspace.documents.begin()->first.string());
}

}  // namespace
}  // namespace quillmark
