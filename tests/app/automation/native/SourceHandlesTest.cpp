/*
 * Checks the life of source handles, the names under which the bridge offers open documents and
 * screen sources. The tests list sources, pick handles from the returned descriptions and pass
 * them back to be resolved or captured, changing in between the clock, the documents, the
 * permission or the fake backend. Expected failures are compared in full, and the capture hooks
 * and captureInProgress show whether a capture began. The test of the table bounds writes into the
 * bridge's tables directly.
 */
#include "app/automation/native/AutomationNative.h"

#include "app/model/CaptureDocument.h"
#include "platform/tasks/CancellationError.h"
#include "platform/tasks/CancellationSource.h"
#include "tests/app/automation/native/NativeTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>

namespace quillmark {
namespace {

using namespace std::chrono_literals;
using Descriptions = std::vector<AutomationValue>;

// Each call makes its own blue image object, so two documents never share one. The id has to be a
// well-formed UUID, as the parse result is used unchecked.
std::shared_ptr<CaptureDocument> makeDocument(const std::string& id,
                                              std::optional<QString> name = std::nullopt,
                                              std::optional<ImportedPDFPage> page = std::nullopt) {
  CaptureDocument::Setup setup{.image = ImageRef::make(test::filled(4, 4, Qt::blue))};
  setup.id = *Uuid::parse(id);
  setup.displayName = std::move(name);
  setup.pdfPage = std::move(page);
  return CaptureDocument::make(std::move(setup));
}

// A missing member, or one that is not a string, gives a placeholder text, so a comparison fails
// with a readable value instead of following a null pointer.
std::string text(const AutomationValue& value, const char* key) {
  const AutomationValue* member = value[key];
  return member && member->string() ? *member->string() : std::string("<none>");
}

// The hooks read open, current and lastCapture at the time of the call, so a test may change them
// between listings.
struct SourceHandles : test::NativeFixture {
  std::vector<std::shared_ptr<CaptureDocument>> open;
  std::optional<Uuid> current;
  std::optional<Uuid> lastCapture;
  int begins = 0;

  SourceHandles() {
    native.documents = [this] { return open; };
    native.currentDocumentID = [this] { return current; };
    native.lastCaptureDocumentID = [this] { return lastCapture; };
    native.beginCapture = [this] { ++begins; };
  }

  test::Run<Descriptions> listCaptureSources() {
    return test::finish<Descriptions>(loop, [&] { return native.captureSources(); });
  }
  // Runs the task to its end before returning, which it needs because the lambda holds references
  // to this call's arguments.
  test::Run<AutomationNative::Acquisition> capture(const std::string& handle,
                                                   std::optional<Rect> region = std::nullopt) {
    return test::finish<AutomationNative::Acquisition>(
        loop, [&] { return native.captureSource(handle, region); });
  }
  // False stands for the unavailable failure: any other AutomationFailure also fails the test, and
  // other exceptions pass through.
  bool resolves(const std::string& handle) {
    try {
      native.resolveExistingSource(handle);
      return true;
    } catch (const AutomationFailure& failure) {
      EXPECT_EQ(failure, AutomationFailure("SOURCE_UNAVAILABLE",
                                           "The existing document/page was closed or replaced. "
                                           "Request a fresh source list.",
                                           Committed::no, Retryable::no));
      return false;
    }
  }
};

TEST_F(SourceHandles, DocumentsAreListedCurrentThenLastCaptureThenByIdentifier) {
  const auto pdf = std::make_shared<const ImportedPDF>(QByteArray("%PDF-"), 5);
  const auto a = makeDocument("0000000A-0000-4000-8000-000000000000", QStringLiteral("Plan.png"));
  const auto b = makeDocument("0000000B-0000-4000-8000-000000000000");
  const auto c =
      makeDocument("0000000C-0000-4000-8000-000000000000", std::nullopt, ImportedPDFPage{pdf, 3});
  const auto d = makeDocument("0000000D-0000-4000-8000-000000000000");
  // Opened in reverse, so the expected order cannot come from the order of open.
  open = {d, c, b, a};
  // Documents without a role follow in identifier order. One document may hold both roles and is
  // still listed once, and an identifier that matches no open document gives no role.
  const struct {
    const char* name;
    std::optional<Uuid> current, lastCapture;
    std::vector<std::string> order;
    std::vector<std::vector<std::string>> roles;
  } rows[] = {
      {"neither", std::nullopt, std::nullopt, {"A", "B", "C", "D"}, {{}, {}, {}, {}}},
      {"current and last",
       c->id(),
       b->id(),
       {"C", "B", "A", "D"},
       {{"current"}, {"last_capture"}, {}, {}}},
      {"both in one",
       d->id(),
       d->id(),
       {"D", "A", "B", "C"},
       {{"current", "last_capture"}, {}, {}, {}}},
      {"unknown ids", Uuid::random(), Uuid::random(), {"A", "B", "C", "D"}, {{}, {}, {}, {}}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    current = row.current;
    lastCapture = row.lastCapture;
    const Descriptions listed = native.existingDocumentSources();
    ASSERT_EQ(listed.size(), 4u);
    for (std::size_t index = 0; index < listed.size(); ++index) {
      const AutomationValue& source = listed[index];
      EXPECT_EQ(text(source, "document_id").substr(7, 1), row.order[index]);
      AutomationValue::Array roles;
      for (const std::string& role : row.roles[index]) roles.emplace_back(role);
      EXPECT_EQ(*source["roles"], AutomationValue(roles));
      EXPECT_EQ(text(source, "kind"), "existing_document");
      EXPECT_EQ(*source["expires_in_seconds"], AutomationValue(60));
      EXPECT_EQ(source.object()->size(), 7u);
      EXPECT_TRUE(text(source, "source").starts_with("existing:"));
      // Nine characters is the length of the prefix; parsing and printing the rest unchanged shows
      // that it is an identifier in its standard form.
      EXPECT_EQ(Uuid::parse(text(source, "source").substr(9))->string(),
                text(source, "source").substr(9));
      const bool isA = row.order[index] == "A";
      const bool isC = row.order[index] == "C";
      EXPECT_EQ(text(source, "title"), isA ? "Plan.png" : "Image");
      EXPECT_EQ(*source["page"], isC ? AutomationValue(3) : AutomationValue(nullptr));
    }
  }
}

TEST_F(SourceHandles, OnlyEightOfTenDocumentsAreListed) {
  for (int index = 0; index < 10; ++index) {
    open.push_back(
        makeDocument("0000000" + std::to_string(index) + "-0000-4000-8000-000000000000"));
  }
  current = open[9]->id();
  const Descriptions listed = native.existingDocumentSources();
  ASSERT_EQ(listed.size(), 8u);
  // Document 9 comes first as the current one, then 0 to 6 fill the other seven places, so 7 and 8
  // are left out and the last entry is 6.
  EXPECT_EQ(text(listed[0], "document_id"), open[9]->id().string());
  EXPECT_EQ(text(listed[7], "document_id"), open[6]->id().string());
}

// A handle is bound to the document, its image object and its page, and stops resolving when the
// image or page changes or the document is closed. A later listing does not cancel earlier
// handles.
TEST_F(SourceHandles, AHandleNamesTheImageAndPageItWasListedWith) {
  const auto pdf = std::make_shared<const ImportedPDF>(QByteArray("%PDF-"), 5);
  const auto image = makeDocument("00000001-0000-4000-8000-000000000000");
  const auto paged =
      makeDocument("00000002-0000-4000-8000-000000000000", std::nullopt, ImportedPDFPage{pdf, 3});
  const auto closing = makeDocument("00000003-0000-4000-8000-000000000000");
  open = {image, paged, closing};
  const Descriptions first = native.existingDocumentSources();
  const Descriptions second = native.existingDocumentSources();
  // Every listing issues new handles, and each resolves.
  for (std::size_t index = 0; index < 3; ++index) {
    EXPECT_NE(text(first[index], "source"), text(second[index], "source"));
    EXPECT_TRUE(resolves(text(first[index], "source")));
    EXPECT_TRUE(resolves(text(second[index], "source")));
  }
  EXPECT_EQ(native.resolveExistingSource(text(first[0], "source")), image);

  // A new image object with the very same pixels is another image.
  CaptureDocument::Contents replaced{.image = ImageRef::make(image->image().image())};
  image->replaceContents(replaced, QStringLiteral("Paste Image"));
  // The same image, another page.
  CaptureDocument::Contents turned{.image = paged->image()};
  turned.pdfPage = ImportedPDFPage{pdf, 4};
  paged->replaceContents(turned, QStringLiteral("Change PDF Page"));
  open.pop_back();
  for (const Descriptions* listing : {&first, &second}) {
    for (const AutomationValue& source : *listing) EXPECT_FALSE(resolves(text(source, "source")));
  }
  EXPECT_FALSE(resolves("existing:" + Uuid::random().string()));
  EXPECT_FALSE(resolves(text(first[0], "source").replace(0, 8, "capture")));
}

TEST_F(SourceHandles, HandlesExpireSixtySecondsAfterListing) {
  open = {makeDocument("00000001-0000-4000-8000-000000000000")};
  const std::string existing = text(native.existingDocumentSources()[0], "source");
  const std::string captured = text(listCaptureSources().value->at(0), "source");
  // A handle lives while its age is under 60 seconds. At 59.9 it resolves, and 0.1 later, at 60.0
  // exactly, it does not.
  loop.clock().advance(59'900ms);
  EXPECT_TRUE(resolves(existing));
  loop.clock().advance(100ms);
  EXPECT_FALSE(resolves(existing));
  const auto expired = capture(captured);
  EXPECT_EQ(expired.failure(),
            AutomationFailure("SOURCE_UNAVAILABLE",
                              "This source handle expired. List sources again; no replacement "
                              "screenshot was taken.",
                              Committed::no, Retryable::no));
  // Expiry is checked before the capture begins, so the begin hook has not run and there is
  // nothing to finish.
  EXPECT_EQ(begins, 0);
  EXPECT_FALSE(native.captureInProgress);
}

TEST_F(SourceHandles, TheTablesAreEmptiedOnlyPastTheirBounds) {
  const auto document = makeDocument("00000001-0000-4000-8000-000000000000");
  open = {document};
  const auto now = loop.clock().now();
  // The limit of 128 is tested on the live entries before the new one is added. With 128 the table
  // is kept and grows to 129; with 129 it is emptied first and ends with the 1 new handle.
  for (const std::size_t live : {std::size_t{128}, std::size_t{129}}) {
    SCOPED_TRACE(live);
    native.forgetSources();
    for (std::size_t index = 0; index < live; ++index) {
      native.existingSources.insert_or_assign(
          "existing:" + Uuid::random().string(),
          AutomationNative::ExistingSource{document, document->image(), std::nullopt, now});
    }
    // Expired entries are pruned first and never count.
    native.existingSources.insert_or_assign(
        "existing:old",
        AutomationNative::ExistingSource{document, document->image(), std::nullopt, now - 61s});
    native.existingDocumentSources();
    EXPECT_EQ(native.existingSources.size(), live == 128 ? 129u : 1u);
    EXPECT_FALSE(native.existingSources.contains("existing:old"));
  }

  // Two displays and 28 windows make 30 listed sources.
  for (std::uint32_t id = 100; id < 128; ++id) {
    backend->content.windows.push_back({id, Rect(0, 0, 50, 50), "w", true, test::windowOwner, 1});
  }
  // Removes the fixture's own window 31, which stands first, so that 28 windows remain.
  backend->content.windows.erase(backend->content.windows.begin());
  // Here the new handles count towards the limit of 1024: 994 and 30 make 1024 and are kept, while
  // 995 and 30 make 1025, so the old entries go and 30 remain.
  for (const std::size_t live : {std::size_t{994}, std::size_t{995}, std::size_t{1000}}) {
    SCOPED_TRACE(live);
    native.forgetSources();
    for (std::size_t index = 0; index < live; ++index) {
      native.sources.insert_or_assign("capture:" + Uuid::random().string(),
                                      AutomationNative::Source{{}, loop.clock().now()});
    }
    // Exactly 60 seconds old, so already expired. Were it counted, the first round would reach
    // 1025 and empty the table.
    native.sources.insert_or_assign("capture:old",
                                    AutomationNative::Source{{}, loop.clock().now() - 60s});
    ASSERT_EQ(listCaptureSources().value->size(), 30u);
    EXPECT_EQ(native.sources.size(), live == 994 ? 1024u : 30u);
  }
}

TEST_F(SourceHandles, CaptureSourcesDescribeDisplaysInDesktopPointsAndWindowsInTheirOwn) {
  const Descriptions listed = *listCaptureSources().value;
  ASSERT_EQ(listed.size(), 3u);
  // Displays keep their place on the desktop, so the second starts at 1440, 300. A window's frame
  // starts at 0, 0 whatever its position: the one at 100, 80 is reported by its size alone.
  const struct {
    const char* kind;
    const char* space;
    AutomationValue::Array frame;
  } rows[] = {
      {"display", "desktop_points_bottom_left", {0, 0, 1440, 900}},
      {"display", "desktop_points_bottom_left", {1440, 300, 800, 600}},
      {"window", "window_points_top_left", {0, 0, 320, 200}},
  };
  for (std::size_t index = 0; index < listed.size(); ++index) {
    SCOPED_TRACE(index);
    EXPECT_EQ(text(listed[index], "kind"), rows[index].kind);
    EXPECT_EQ(text(listed[index], "coordinate_space"), rows[index].space);
    EXPECT_EQ(listed[index]["frame"]->json(), AutomationValue(rows[index].frame).json());
    EXPECT_TRUE(text(listed[index], "source").starts_with("capture:"));
    EXPECT_EQ(*listed[index]["expires_in_seconds"], AutomationValue(60));
    EXPECT_EQ(listed[index].object()->size(), 6u);
  }
  EXPECT_EQ(text(listed[2], "title"), "Notes — todo.txt");
  EXPECT_EQ(native.sources.size(), 3u);
}

TEST_F(SourceHandles, ACapturedDisplayIsAScreenCaptureAtItsDensity) {
  const Descriptions listed = *listCaptureSources().value;
  const auto captured = capture(text(listed[0], "source"));
  ASSERT_TRUE(captured.value);
  const ImportedImage& image = captured.value->image;
  // The display measures 1440 by 900 points at density 2, hence 2880 by 1800 pixels.
  EXPECT_EQ(image.image.size(), QSize(2880, 1800));
  EXPECT_EQ(image.image.pixelColor(10, 10), QColor(Qt::red));
  EXPECT_EQ(image.density, 2);
  EXPECT_TRUE(image.isScreenCapture);
  EXPECT_FALSE(image.pdfPage);
  EXPECT_FALSE(image.displayName);
  EXPECT_EQ(begins, 1);
  // Stays set after the image has arrived, as a capture lasts until finishCapture is called.
  EXPECT_TRUE(native.captureInProgress);
}

TEST_F(SourceHandles, AClosedWindowFailsAndTheCaptureStaysOpenUntilFinished) {
  int ends = 0;
  native.endCapture = [&] { ++ends; };
  const std::string window = text(listCaptureSources().value->at(2), "source");
  // The owner restarted: another process under the same number.
  backend->launchDates[test::windowOwner] = 501;
  // The handle was listed with launch date 500 and the owner now has 501, so the window is refused
  // although its own number still matches.
  const auto failed = capture(window);
  EXPECT_EQ(failed.failure(),
            AutomationFailure("SOURCE_UNAVAILABLE",
                              "The selected window/display changed or could not be captured. No "
                              "other source was substituted.",
                              Committed::no, Retryable::no));
  EXPECT_TRUE(native.captureInProgress);
  // A failed capture does not use up the handle, and the end hook waits for an explicit
  // finishCapture.
  EXPECT_TRUE(native.sources.contains(window));
  EXPECT_EQ(ends, 0);
  native.finishCapture();
  EXPECT_EQ(ends, 1);
}

TEST_F(SourceHandles, MissingPermissionIsReportedForListingAndCapture) {
  const std::string display = text(listCaptureSources().value->at(0), "source");
  const auto before = native.sources.size();
  backend->permitted = false;
  service.invalidateAccess();
  EXPECT_EQ(listCaptureSources().failure(),
            AutomationFailure("SCREEN_PERMISSION_REQUIRED",
                              "Allow Screen Recording for this signed Quillmark installation, "
                              "then request a fresh source list. The old capture will not replay.",
                              Committed::no, Retryable::no));
  EXPECT_EQ(native.sources.size(), before);
  EXPECT_EQ(capture(display).failure(),
            AutomationFailure("SCREEN_PERMISSION_REQUIRED",
                              "Screen Recording was denied. Request a fresh source after granting "
                              "permission; this capture will not replay.",
                              Committed::no, Retryable::no));
  // Unlike an expired handle, a denied permission is found after the capture has begun, so it
  // still has to be finished.
  EXPECT_TRUE(native.captureInProgress);
}

TEST_F(SourceHandles, ACancelledCaptureEndsWithCancellation) {
  const std::string display = text(listCaptureSources().value->at(0), "source");
  CancellationSource cancel;
  // Holds the capture of display 7, the first one listed, so that the cancel arrives while the
  // task is waiting.
  backend->displayGates[7].close();
  // Uses begin, since finish would demand that the task be done after its first run of the loop.
  auto run = test::begin<AutomationNative::Acquisition>(
      [&] { return native.captureSource(display, std::nullopt, cancel.token()); });
  loop.runUntilIdle();
  cancel.cancel();
  // Opened after the cancel, so the task meets the cancellation when it goes on; the second run
  // lets it end.
  backend->displayGates[7].open();
  loop.runUntilIdle();
  ASSERT_TRUE(run->finished);
  EXPECT_TRUE(run->threw<CancellationError>());
}

}  // namespace
}  // namespace quillmark
