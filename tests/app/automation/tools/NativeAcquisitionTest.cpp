/*
 * Drives image acquisition through the tool harness against a native bridge with faked captures,
 * and checks what an idempotency key, a source handle, the document limit and the memory budget
 * allow. A screenshot test lists the sources to get a handle, passes it to the tool and then
 * counts the backend's requests, which shows whether a capture really ran. The bridge belongs to
 * the fixture and is only lent to the workspace, so it outlives a harness that connect() replaces.
 * Handles have to be listed again after enough loop time has passed, because they expire.
 */
#include "ToolsTestSupport.h"
#include "app/automation/workspace/AutomationJournal.h"
#include "app/model/CaptureDocument.h"
#include "tests/app/automation/native/NativeTestSupport.h"

#include <QMimeData>

#include <gtest/gtest.h>

namespace quillmark {
namespace {

using test::ToolsHarness;

// The tools over a bridge on the fake capture service (two displays, one
// window), optionally with a journal.
class NativeAcquisition : public test::NativeFixture {
 protected:
  // Must stay above journal, whose initialiser reads it: members are initialised in the order of
  // their declaration.
  std::filesystem::path root = test::makeTemporaryFolder("native") / "AssistantWorkspace";
  std::shared_ptr<AutomationJournal> journal = std::make_shared<AutomationJournal>(root);
  std::unique_ptr<ToolsHarness> harness;

  void SetUp() override { connect(nullptr); }

  // Null gives a workspace without a journal. Replacing the harness also drops the documents,
  // stages and keys of the old one.
  void connect(std::shared_ptr<AutomationJournal> with) {
    harness.reset();  // its loop goes first, so that the new one stays current
    harness = std::make_unique<ToolsHarness>(std::move(with));
    harness->workspace.recoveryRequired = false;
    // The empty deleter makes this a borrowed pointer. The fixture owns the bridge, so the default
    // deleter would destroy it a second time.
    harness->workspace.native =
        std::shared_ptr<AutomationNative>(&native, [](AutomationNative*) {});
  }

  // Runs on the harness's loop: the fixture's own loop is not current.
  std::string handle(const std::string& kind) {
    // The task writes to this local by reference, so the loop has to run until idle before the
    // list is read or goes out of scope.
    std::vector<AutomationValue> listed;
    startTask([&]() -> Task<> { listed = co_await native.captureSources(); });
    harness->loop.runUntilIdle();
    for (const AutomationValue& source : listed) {
      if (*source["kind"]->string() == kind) return *source["source"]->string();
    }
    // ADD_FAILURE is used because the ASSERT macros return without a value and do not compile in a
    // function that returns a string.
    ADD_FAILURE() << "no " << kind;
    return {};
  }

  AutomationResponse acquire(AutomationValue::Object arguments) {
    return harness->call("acquire_image", AutomationValue(std::move(arguments)));
  }

  // Both kinds of request are summed, so a capture of the wrong kind would also show up in the
  // count.
  std::size_t captures() const {
    return backend->displayRequests.size() + backend->windowRequests.size();
  }
};

TEST_F(NativeAcquisition, AScreenshotIsTakenOnceForItsKey) {
  const std::string display = handle("display");
  const AutomationValue::Object arguments{{"source", display},
                                          {"idempotency_key", "shot"},
                                          {"rect", AutomationValue::Array{0, 0, 0.5, 0.5}}};
  const AutomationResponse first = acquire(arguments);
  // The streamed message is evaluated only when the assertion fails, so an empty error is not
  // dereferenced here.
  ASSERT_FALSE(first.error) << first.error->message;
  EXPECT_EQ(captures(), 1u);
  const Uuid id = *Uuid::parse(ToolsHarness::text(first, "document_id"));
  EXPECT_TRUE(harness->workspace.documents.at(id).model->isScreenCapture());
  EXPECT_FALSE(native.captureInProgress);

  const AutomationResponse replay = acquire(arguments);
  ASSERT_FALSE(replay.error);
  // The replay repeats the stored result but carries no image, and the backend is not asked again.
  EXPECT_EQ(replay.result, first.result);
  EXPECT_TRUE(replay.images.empty());
  EXPECT_EQ(captures(), 1u);

  AutomationValue::Object otherRect = arguments;
  // Only the third number changes, from 0.5 to 0.25. That is enough to make it another request,
  // which is refused before a second capture.
  otherRect["rect"] = AutomationValue::Array{0, 0, 0.25, 0.5};
  EXPECT_EQ(acquire(otherRect).error->message,
            "This idempotency key already identifies different arguments.");
  EXPECT_EQ(captures(), 1u);
}

TEST_F(NativeAcquisition, AnExpiredHandleLeavesTheKeyUsableAndAFailedCaptureInterruptsIt) {
  connect(journal);
  const std::string display = handle("display");
  // The handle was listed before this jump, and after 61 seconds of loop time it no longer
  // resolves.
  harness->loop.advance(std::chrono::seconds(61));
  const AutomationResponse expired = acquire({{"source", display}, {"idempotency_key", "k"}});
  ASSERT_TRUE(expired.error);
  EXPECT_EQ(expired.error->code, "SOURCE_UNAVAILABLE");
  // The handle is resolved before the operation is recorded as begun, so this failure leaves the
  // key unspent and no intent file in the folder.
  EXPECT_FALSE(harness->workspace.interrupted.contains("k"));
  // Counts the intent files in the journal folder; each matching name adds true, which is 1.
  const auto intents = [this] {
    std::size_t count = 0;
    for (const auto& name : test::folderNames(root))
      count += name.ends_with(JournalFiles::intentSuffix);
    return count;
  };
  EXPECT_EQ(intents(), 0u);

  // A region of a window is refused by the capture once it has begun.
  const std::string window = handle("window");
  // The same key is accepted again and gets as far as the capture. Since the intent was already
  // written, the failure marks the key as interrupted and the file stays.
  const AutomationResponse refused = acquire(
      {{"source", window}, {"idempotency_key", "k"}, {"rect", AutomationValue::Array{0, 0, 1, 1}}});
  ASSERT_TRUE(refused.error);
  EXPECT_TRUE(harness->workspace.interrupted.contains("k"));
  EXPECT_EQ(intents(), 1u);
  // The flag has to be cleared on the failing path too, not only after a successful capture.
  EXPECT_FALSE(native.captureInProgress);
  // A fresh display handle and no rect, so nothing but the key itself can cause the refusal.
  const AutomationResponse again =
      acquire({{"source", handle("display")}, {"idempotency_key", "k"}});
  ASSERT_TRUE(again.error);
  EXPECT_EQ(again.error->code, "REQUEST_INTERRUPTED");
}

TEST_F(NativeAcquisition, TheNinthDocumentIsRefusedAfterTheScreenshot) {
  // Eight held documents fill the limit, so the next one has no place.
  for (int index = 0; index < 8; ++index) harness->hold(test::makeDocument());
  const std::string display = handle("display");
  const AutomationResponse ninth = acquire({{"source", display}, {"idempotency_key", "k"}});
  ASSERT_TRUE(ninth.error);
  EXPECT_EQ(ninth.error->code, "LIMIT_EXCEEDED");
  EXPECT_EQ(captures(), 1u);
  // The limit was met only after the screenshot, so the key is spent. A retry reports the
  // interruption and takes no second picture.
  EXPECT_EQ(acquire({{"source", handle("display")}, {"idempotency_key", "k"}}).error->code,
            "REQUEST_INTERRUPTED");
  EXPECT_EQ(captures(), 1u);
}

TEST_F(NativeAcquisition, AnOpenDocumentIsReusedUnderItsOwnIdentifier) {
  const auto open = CaptureDocument::make(
      CaptureDocument::Setup{.image = ImageRef::make(test::solidImage(30, 20, Qt::yellow))});
  native.documents = [open] { return std::vector<std::shared_ptr<CaptureDocument>>{open}; };
  // Lists the open documents anew for every acquisition, so that each call uses a current handle.
  const auto listedHandle = [this] {
    return *native.existingDocumentSources().front()["source"]->string();
  };
  const AutomationResponse first = acquire({{"source", listedHandle()}, {"idempotency_key", "a"}});
  ASSERT_FALSE(first.error) << first.error->message;
  EXPECT_EQ(ToolsHarness::text(first, "document_id"), open->id().string());
  // The user opened this document, so the workspace must not treat it as its own.
  EXPECT_FALSE(harness->workspace.documents.at(open->id()).owned);
  // Held: acquiring it again replaces the entry, also at the document limit.
  for (int index = 0; index < 7; ++index) harness->hold(test::makeDocument());
  // With seven more held the count is 1 + 7 = 8, the limit. Replacing an entry needs no free
  // place, so this passes where a new document would be refused.
  const AutomationResponse second = acquire({{"source", listedHandle()}, {"idempotency_key", "b"}});
  ASSERT_FALSE(second.error) << second.error->message;
  // The identifier stays but the version differs, so a version remembered from the first
  // acquisition no longer matches.
  EXPECT_NE(ToolsHarness::text(second, "version"), ToolsHarness::text(first, "version"));
  EXPECT_EQ(harness->workspace.documents.size(), 8u);

  EXPECT_EQ(
      acquire({{"source", listedHandle()}, {"idempotency_key", "c"}, {"page", 1}}).error->message,
      "Use document page navigation after acquiring an existing PDF.");
  // Access is checked at each acquisition: the document is still open and held, yet a new request
  // is denied.
  harness->workspace.access.existingDocuments = false;
  EXPECT_EQ(acquire({{"source", listedHandle()}, {"idempotency_key", "d"}}).error->code,
            "ACCESS_DENIED");
}

TEST_F(NativeAcquisition, TheClipboardGivesImagesAndPDFPages) {
  auto pdf = std::make_unique<QMimeData>();
  pdf->setData("application/pdf", test::threePagePDF());
  importPasteboard.setContents(std::move(pdf));
  // Page numbers start at 1, so 3 is the last page of this PDF.
  const AutomationResponse third =
      acquire({{"source", "clipboard"}, {"idempotency_key", "p"}, {"page", 3}});
  ASSERT_FALSE(third.error) << third.error->message;
  EXPECT_EQ(ToolsHarness::object(third).at("page"), AutomationValue(3));

  auto png = std::make_unique<QMimeData>();
  png->setData("image/png", test::pngBytes(test::solidImage(12, 12, Qt::red)));
  importPasteboard.setContents(std::move(png));
  // Even page 1 is refused for a bitmap: giving the argument at all is the error, not its value.
  EXPECT_EQ(
      acquire({{"source", "clipboard"}, {"idempotency_key", "q"}, {"page", 1}}).error->message,
      "page is only valid for PDFs.");
  const AutomationResponse image = acquire({{"source", "clipboard"}, {"idempotency_key", "r"}});
  ASSERT_FALSE(image.error) << image.error->message;
  EXPECT_EQ(ToolsHarness::object(image).at("source_width"), AutomationValue(12));
}

TEST_F(NativeAcquisition, SharedImagesAndPDFsCountOnceInTheBudget) {
  // Three distinct 64 MiB images held, the first also open natively: counted
  // once the total stays under 256 MiB with the new image, twice it would not.
  std::vector<ImageRef> images;
  for (int index = 0; index < 3; ++index) {
    // 4096 x 4096 pixels of 4 bytes are 64 MiB, so three of them make 192 MiB. Their pixels are
    // equal, but each has its own ImageRef and is counted separately.
    QImage image(4096, 4096, QImage::Format_ARGB32);
    image.fill(Qt::white);
    images.push_back(ImageRef::make(std::move(image)));
    harness->hold(CaptureDocument::make(CaptureDocument::Setup{.image = images.back()}));
  }
  // A second document around the same ImageRef. Counted twice, it would bring the total to 256
  // MiB, and the small image acquired next would go over.
  const auto open = CaptureDocument::make(CaptureDocument::Setup{.image = images.front()});
  native.documents = [open] { return std::vector<std::shared_ptr<CaptureDocument>>{open}; };
  const AutomationResponse passes =
      harness->acquireBytes(test::pngBytes(test::solidImage(64, 48, Qt::darkCyan)), "a");
  EXPECT_FALSE(passes.error) << passes.error->message;

  // A fourth distinct image reaches the budget; anything more exceeds it.
  const auto another = CaptureDocument::make(
      CaptureDocument::Setup{.image = ImageRef::make([] {
                               // The image is filled inside a lambda called on the spot, since a
                               // new QImage has uninitialised pixels.
                               QImage image(4096, 4096, QImage::Format_ARGB32);
                               image.fill(Qt::black);
                               return image;
                             }())});
  // Now 4 x 64 = 256 MiB are retained. The new image needs 64 x 48 x 4 = 12,288 bytes more, which
  // no longer fit.
  native.documents = [open, another] {
    return std::vector<std::shared_ptr<CaptureDocument>>{open, another};
  };
  const AutomationResponse refused =
      harness->acquireBytes(test::pngBytes(test::solidImage(64, 48, Qt::darkCyan)), "b");
  ASSERT_TRUE(refused.error);
  EXPECT_EQ(refused.error->message,
            "Retained images and PDF inputs exceed the memory budget. Close/release an unused "
            "image.");
}

}  // namespace
}  // namespace quillmark
