/*
 * Drives AutomationNative's two clipboard directions over in-memory pasteboards. Imports read
 * importPasteboard, which a test fills through offer, and run as tasks on the fixture's loop;
 * copies go straight to the separate pasteboard. The tests settle which of several offered formats
 * wins, which error each kind of failure gives, and that a failed import or a refused copy leaves
 * the contents as they were.
 */
#include "app/automation/native/AutomationNative.h"

#include "app/automation/native/NativeErrors.h"
#include "platform/tasks/CancellationError.h"
#include "platform/tasks/CancellationSource.h"
#include "tests/app/automation/native/NativeTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QMimeData>
#include <QPainter>
#include <QPdfWriter>
#include <QUrl>

namespace quillmark {
namespace {

// Encodes in memory, so that a test can offer real image data without a file.
QByteArray encoded(const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return bytes;
}

// A one-page PDF, 100 × 50 points.
QByteArray onePagePDF() {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QPdfWriter writer(&buffer);
  writer.setPageSize(QPageSize(QSizeF(100, 50), QPageSize::Point));
  // Without margins the painter's origin is the corner of the page and the page keeps its full 100
  // × 50 points.
  writer.setPageMargins(QMarginsF());
  QPainter painter(&writer);
  painter.fillRect(QRectF(0, 0, 10, 10), Qt::green);
  // Ending the painter completes the document. It has to happen before the bytes are returned, as
  // the painter's own destructor would run too late for that.
  painter.end();
  return bytes;
}

struct Clipboard : test::NativeFixture {
  // Replaces the whole contents with a fresh QMimeData, whose ownership passes to the pasteboard.
  void offer(std::function<void(QMimeData&)> fill) {
    auto data = std::make_unique<QMimeData>();
    fill(*data);
    importPasteboard.setContents(std::move(data));
  }
  test::Run<ImportedImage> import(CancellationToken token = {}) {
    return test::finish<ImportedImage>(loop, [&] { return native.importClipboard(token); });
  }
};

// The PNG is set first, so the PDF wins by its type and not by the order of the formats.
TEST_F(Clipboard, APDFBesideAPNGImportsThePDF) {
  offer([](QMimeData& data) {
    data.setData("image/png", encoded(test::filled(3, 3, Qt::red), "PNG"));
    data.setData("application/pdf", onePagePDF());
  });
  const auto imported = import();
  ASSERT_TRUE(imported.value);
  ASSERT_TRUE(imported.value->pdfPage);
  EXPECT_EQ(imported.value->pdfPage->number, 1);
  // At density 2 the page of 100 × 50 points is rendered to 200 × 100 pixels; the PNG would have
  // given 3 × 3.
  EXPECT_EQ(imported.value->image.size(), QSize(200, 100));
  EXPECT_EQ(imported.value->density, 2);
  EXPECT_FALSE(imported.value->isScreenCapture);
}

TEST_F(Clipboard, AJPEGFilesURLImportsTheFile) {
  const auto folder = test::makeTemporaryFolder("clip");
  const auto file = folder / "photo.jpg";
  ASSERT_TRUE(test::filled(8, 6, Qt::blue).save(QString::fromStdString(file.string()), "JPEG"));
  // The file's name is offered as text beside its URL. The text must not get in the way, and the
  // display name comes out with the extension.
  offer([&](QMimeData& data) {
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(file.string()))});
    data.setText("photo.jpg");
  });
  const auto imported = import();
  ASSERT_TRUE(imported.value);
  EXPECT_EQ(imported.value->image.size(), QSize(8, 6));
  EXPECT_EQ(imported.value->displayName, QStringLiteral("photo.jpg"));
}

TEST_F(Clipboard, NothingImportableFailsAndChangesNothing) {
  const AutomationFailure nothing("INPUT_UNAVAILABLE",
                                  "The clipboard does not contain a supported image or PDF.",
                                  Committed::no, Retryable::no);
  // Nothing has been offered yet, so this is the empty clipboard; the second import below meets
  // contents of an unsupported kind and gives the same failure.
  EXPECT_EQ(import().failure(), nothing);
  offer([](QMimeData& data) { data.setText("just words"); });
  // Taken after offer, which changes the pasteboard itself, so a difference later could only come
  // from the import.
  const auto count = importPasteboard.changeCount();
  EXPECT_EQ(import().failure(), nothing);
  EXPECT_EQ(importPasteboard.changeCount(), count);
  EXPECT_EQ(importPasteboard.contents()->text(), "just words");
}

// A supported type with broken bytes is not "nothing to import": the loader's error comes through
// instead of INPUT_UNAVAILABLE.
TEST_F(Clipboard, UnreadableBytesAreTheImportsOwnError) {
  offer([](QMimeData& data) { data.setData("image/png", "not a png"); });
  EXPECT_TRUE(import().threw<ImageImportLoadError>());
}

TEST_F(Clipboard, CancellingWhileDecodingEndsWithCancellation) {
  offer([](QMimeData& data) {
    data.setData("image/png", encoded(test::filled(3000, 3000, Qt::red), "PNG"));
  });
  CancellationSource request;
  // Started with begin and not finish, so that the test can advance the loop by hand and cancel in
  // the middle.
  auto run = test::begin<ImportedImage>([&] { return native.importClipboard(request.token()); });
  // The decode is under way on its worker when the request is cancelled.
  loop.step();
  request.cancel();
  loop.runUntilIdle();
  ASSERT_TRUE(run->finished);
  EXPECT_TRUE(run->threw<CancellationError>());
}

// JPEG keeps its type; WebP and an empty type are offered as image/png. The bytes are passed on
// unaltered in each row.
TEST_F(Clipboard, ACopyIsOneItemOfTheExportsType) {
  const QByteArray bytes = "encoded image";
  const struct {
    const char* mime;
    const char* type;
  } rows[] = {
      {"image/jpeg", "image/jpeg"},
      {"image/png", "image/png"},
      {"image/webp", "image/png"},
      {"", "image/png"},
  };
  // Two earlier writes make sure that a copy replaces the contents: one item has to remain, not
  // three.
  pasteboard.writePNG("earlier");
  pasteboard.writePNG("earlier still");
  for (const auto& row : rows) {
    SCOPED_TRACE(row.mime);
    native.copyToClipboard(bytes, row.mime);
    ASSERT_EQ(pasteboard.items().size(), 1u);
    EXPECT_EQ(pasteboard.items()[0], (MemoryPasteboard::Item{{row.type, bytes}}));
  }
}

TEST_F(Clipboard, ARefusedCopyLeavesTheEarlierContents) {
  pasteboard.writePNG("the user's own image");
  const auto before = pasteboard.items();
  // Switched on only now, because the user's image above has to be accepted first.
  pasteboard.setRefusesWrites(true);
  try {
    native.copyToClipboard("encoded image", "image/png");
    ADD_FAILURE() << "the refused copy succeeded";
  } catch (const AutomationFailure& failure) {
    // What it says is what happened: nothing changed, nothing committed.
    EXPECT_EQ(failure, AutomationFailure("CLIPBOARD_FAILED",
                                         "The system clipboard could not accept the exported "
                                         "image. Its earlier contents are unchanged.",
                                         Committed::no, Retryable::no));
  }
  EXPECT_EQ(pasteboard.items(), before);
}

}  // namespace
}  // namespace quillmark
